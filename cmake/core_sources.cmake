# The sources of the portable core, relative to src/, one folder per list.
# Read by the top-level CMakeLists.txt and by the fuzzers' own project
# (tests/fuzz/project), so both compile the same files.
set(PONTEVIA_BASE_SOURCES
  base/status.cpp
)
set(PONTEVIA_TEXT_SOURCES
  text/ansi.cpp
  text/catalogue.cpp
)
set(PONTEVIA_TEXT_WIN_SOURCES
  text/display_language_win.cpp
)
# The file-system seam; its platform halves follow.
set(PONTEVIA_FILES_SOURCES
  files/background_writer.cpp
  files/buffered_file.cpp
  files/env.cpp
  files/env_messages.cpp
)
set(PONTEVIA_FILES_POSIX_SOURCES
  files/env_posix.cpp
)
set(PONTEVIA_FILES_WIN_SOURCES
  files/env_win.cpp
)
# The dBase engine.
set(PONTEVIA_DBASE_SOURCES
  dbase/dbf_memory_store.cpp
  dbase/dbf_reader.cpp
  dbase/dbf_shape.cpp
  dbase/dbf_stream_store.cpp
  dbase/dbf_table_files.cpp
  dbase/dbf_window_store.cpp
  dbase/dbf_writer.cpp
  dbase/first_match_index.cpp
  dbase/mdx_writer.cpp
  dbase/table_builder.cpp
  dbase/table_reader.cpp
)
# The selection the export reads; its two backends follow.
set(PONTEVIA_XML_SOURCES
  xml/xml_document.cpp
  xml/xml_encoding_mark.cpp
  xml/xml_selection.cpp
)
set(PONTEVIA_XML_LIBXML2_SOURCES
  xml/xml_libxml2.cpp
)
set(PONTEVIA_XML_WIN_SOURCES
  xml/xml_msxml_win.cpp
)
# The working folder's safety: run lock, staging, journal, recovery, backups.
set(PONTEVIA_WORKDIR_SOURCES
  workdir/restore.cpp
  workdir/table_commit.cpp
  workdir/table_set.cpp
  workdir/working_folder.cpp
)
# The plain facts the runs gather and the reports render, and the state one
# export leaves for the next runs.
set(PONTEVIA_FACTS_SOURCES
  facts/export_facts.cpp
  facts/export_state.cpp
)
set(PONTEVIA_EXPORT_SOURCES
  export/assignment_lines.cpp
  export/code_checker.cpp
  export/code_keeper.cpp
  export/course_levels.cpp
  export/courses_check.cpp
  export/courses_completion.cpp
  export/courses_table.cpp
  export/day_hour_frame.cpp
  export/gestib_source.cpp
  export/earlier_export.cpp
  export/export_run.cpp
  export/groups_table.cpp
  export/remembered_levels.cpp
  export/restored_codes.cpp
  export/rooms_table.cpp
  export/short_code.cpp
  export/source_attributes.cpp
  export/subjects_table.cpp
  export/teachers_table.cpp
  export/warning_log.cpp
  export/working_tables.cpp
)
set(PONTEVIA_IMPORT_SOURCES
  import/day_hour_key.cpp
  import/import_run.cpp
  import/solution_writer.cpp
)
# The HTML reports of both runs.
set(PONTEVIA_REPORT_SOURCES
  report/export_report.cpp
  report/html_page.cpp
  report/import_report.cpp
  report/restore_report.cpp
  report/verdict.cpp
)
