#pragma once
// The editor's text entries behind the lower layers' seams: the preset name asked when a preset is stored ("Enter the
// name of the new preset" with its "Information" text) and a value typed as text into a value control (the entry
// that does not wait; "Ok" hands the text to the control), the file controls' questions and messages, the file
// selection window's panel and the main menu's save dialog, settings file selection and error box. Installed once
// when the editor's GUI starts. GUI thread only.

// Makes these dialogs the preset-name dialog and the value text entry of the process. A preset name asked without a
// control to open over is asked over the last shown of our windows (none shown: no name can be confirmed).
void InstallEditorEntries();
// Takes them out again.
void RemoveEditorEntries();
