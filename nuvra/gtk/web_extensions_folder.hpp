#pragma once
// The one folder the web process loads its modules from: beside the program's executable, so an
// installed or a build-tree program finds its own modules and never a source path.
#include <string>

namespace nuvra::gtk {

// "<folder of the executable>/" followed by the folder name the build puts the modules in.
std::string web_extensions_folder();

}  // namespace nuvra::gtk
