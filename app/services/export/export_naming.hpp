#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Naming of the files and folders that an export writes. Paths are texts with
// "/" as the separator; nothing here touches the disk except
// `isSameExportPath` and `exportPathStaysUnder`.
namespace lumarex {

// A name that is safe as one folder or file name on the common desktop file
// systems; empty when nothing is left of it.
std::string sanitiseFolderName(std::string_view name);

// The path with " (n)" put before its file name's extension:
// /x/IMG_1.jpg and 2 give /x/IMG_1 (2).jpg.
std::string numberedExportPath(std::string_view path, int n);

// The folders of an item's path below its album folder, without the file name
// and without empty, "." and ".." segments.
std::vector<std::string> exportSubfolders(std::string_view relativePath);

// root/album folder/subfolders/file name, each folder name sanitised and left
// out when nothing is left of it.
std::string exportTargetPath(std::string_view albumFolderName, std::string_view root, std::string_view fileName,
                             const std::vector<std::string>& subfolders = {});

// The extension of a path's last segment, dot included; empty when the
// segment has no dot or only a leading one.
std::string exportExtension(std::string_view path);

// The chosen path of a single-item export, with the source's extension added
// when the chosen path has none.
std::string exportSavePath(std::string_view chosenPath, std::string_view sourceFileName);

// The name proposed in the save dialog.
std::string exportProposedName(std::string_view fileName);

// Whether a file name names one entry of the export folder itself: not empty,
// not "." or "..", without "/" or NUL.
bool isPlainExportFileName(std::string_view fileName);

// Whether writing `target` keeps inside the folder `root`: lexically, and
// through the symbolic links of the folders of `target` that exist now. A
// root that does not resolve keeps nothing. Blocks: call it on a worker.
bool exportPathStaysUnder(std::string_view root, std::string_view target);

// Whether the two paths name the same file, symbolic links resolved; a path
// that does not exist yet is compared through its folder.
bool isSameExportPath(std::string_view a, std::string_view b);

}  // namespace lumarex
