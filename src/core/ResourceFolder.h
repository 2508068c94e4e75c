#pragma once

#include <QString>

// Where the program's own files ("TolvanCatalog.json", "PreviewWorkflows.json", "Brand.png",
// "Info.json") live: beside the executable in the build tree, or under
// <prefix>/share/tolvan-oplo once installed.
namespace ResourceFolder {
// The folder in use, or an empty text when none was found.
QString path();
// The full path of one resource file (it may not exist).
QString file(const QString &name);
// Tests point the program at the source tree's folder.
void setOverride(const QString &folder);
} // namespace ResourceFolder
