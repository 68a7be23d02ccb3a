// Command and control IDs of Pontevia's windows, in one place, named by the
// part each control plays; the GUI tests find the controls by them. Resource
// IDs (icon, manifest, version) are in app/resource.h beside the .rc file.
#pragma once

#include <windows.h>

namespace pontevia::win::ids {

// TMForm, the main window.
enum MainForm : int {
  kBottomBand = 100,
  kExportPanel,
  kImportPanel,
  kExportButton,
  kCloseButton,
  kExportTitle,
  kImportTitle,
  kImportButton,
  kVersionLabel,
  kHelpButton,
};

// The entry of the main window's system menu that opens the restore
// dialog. System menu commands keep their low four bits clear.
inline constexpr UINT kSysRestoreBackup = 0x0110;
// The two languages under "Idioma / Llengua" in the same system menu.
inline constexpr UINT kSysLanguageSpanish = 0x0120;
inline constexpr UINT kSysLanguageCatalan = 0x0130;

// TRestaurarCopia, the dialog that restores a backup of Copias. Restore and
// Cancel answer to IDOK and IDCANCEL, so Enter and Escape reach them.
enum RestoreDialog : int {
  kRestoreButton = IDOK,
  kRestoreCancelButton = IDCANCEL,
  kRestoreIntro = 300,
  kRestoreList,
  kRestoreDetails,
};

// TControlCursos, the level and course dialog. The OK button answers to
// IDOK so that it is the dialog's default button for the dialog manager.
enum CoursesDialog : int {
  kCoursesPanel = 200,
  kCoursesGrid,
  kNavigatorFirst = 210,  // ten navigator buttons, in NavButton order
  kNavigatorLast = 219,
  kCoursesOkButton = IDOK,
  kCoursesForceExitButton = 230,
  kCoursesTitle,
  kCoursesMissingLabel,
  kCoursesIncidentsTitle,
  kCoursesImportantTitle,
  kCoursesAbbreviationRule,
  kCoursesExampleLabel,
  kCoursesSequenceLabel,
  kCoursesForceExitWarning,
  kCoursesDistinctLevelsLabel,
  kCoursesExampleResult,
  kCoursesLevelExamples,
  kCellEditor,
};

// Private window messages.
enum Messages : UINT {
  kMsgFormShow =
      WM_APP + 1,  // the main window has been shown: start the commanded action
  kMsgPostFailed,  // the grid could not store a record: show why
};

}  // namespace pontevia::win::ids
