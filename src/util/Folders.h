#pragma once
// The user's folders: the per-user application data folder and the documents folder.
#include <string>

namespace quarnel {

// The folder of that name inside the per-user application data folder ($XDG_CONFIG_HOME, or
// ~/.config when that variable is unset or not an absolute path), with a trailing "/". The
// folder is made when missing, and so is the application data folder with its missing parents
// (mode 0700, as the XDG rules ask). Raises "Cannot create " followed by the quoted folder
// path without the trailing "/" when the folder cannot be made.
std::string GetAppDataFolder(const std::string& name);

// The user's documents folder without a trailing "/": $XDG_DOCUMENTS_DIR when set, else
// ~/Documents. Not made here.
std::string GetDocumentsFolder();

// The user's home folder ($HOME, else the password database entry).
std::string GetHomeFolder();

}  // namespace quarnel
