# The sources of the portable core, relative to src/, one folder per list.
# Read by the top-level CMakeLists.txt and by the fuzzers' own project
# (tests/fuzz/project), so both compile the same files.
set(PONTEVIA_BASE_SOURCES
  base/status.cpp
)
set(PONTEVIA_TEXT_SOURCES
  text/ansi.cpp
)
# The file-system seam and the dBase engine; the platform parts follow.
set(PONTEVIA_ACCESS_SOURCES
  access/dbf_reader.cpp
  access/dbf_table.cpp
  access/dbf_writer.cpp
  access/env.cpp
  access/env_messages.cpp
  access/mdx_writer.cpp
  access/table_builder.cpp
  access/xml_document.cpp
  access/xml_encoding_mark.cpp
)
set(PONTEVIA_ACCESS_POSIX_SOURCES
  access/env_posix.cpp
)
set(PONTEVIA_ACCESS_LIBXML2_SOURCES
  access/xml_libxml2.cpp
)
set(PONTEVIA_ACCESS_WIN_SOURCES
  access/env_win.cpp
  access/xml_msxml_win.cpp
)
set(PONTEVIA_EXPORT_SOURCES
  export/assignment_lines.cpp
  export/code_checker.cpp
  export/course_levels.cpp
  export/courses_check.cpp
  export/courses_table.cpp
  export/day_hour_frame.cpp
  export/export_run.cpp
  export/groups_table.cpp
  export/rooms_table.cpp
  export/short_code.cpp
  export/source_attributes.cpp
  export/subjects_table.cpp
  export/table_commit.cpp
  export/teachers_table.cpp
  export/warning_log.cpp
  export/working_folder.cpp
)
set(PONTEVIA_IMPORT_SOURCES
  import/day_hour_key.cpp
  import/import_run.cpp
)
# The HTML reports of both runs.
set(PONTEVIA_REPORT_SOURCES
  report/html_page.cpp
  report/import_report.cpp
)
