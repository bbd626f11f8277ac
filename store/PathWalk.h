// How a path inside the container is walked, one name at a time. The
// directory read whole and the directory found through its index answer
// the same questions, so they share the one walk and cannot drift apart on
// what a path like "a\..\b" or "\file\x" means.
#pragma once

#include "store/DIRArray.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The item Path names from StartDir (a folder's number or a file's), or
// kNameNotFound / kNameNotInFolder. The directory answers three questions:
// isFolder(item) -> std::optional<bool>, parentOf(item) -> int and
// find(folder, name) -> std::optional<int>; a question answered with nothing
// means the directory can't tell (its index went untrusted), and the walk
// then answers nothing too.
template <class IsFolder, class ParentOf, class Find>
std::optional<int> WalkPath(std::string_view Path, int StartDir, int ItemCount, IsFolder isFolder,
                            ParentOf parentOf, Find find)
{
    if (StartDir < kRootItemNo || StartDir >= ItemCount)
        return kNameNotFound;
    if (Path == "\\" || Path == "/")
        return kRootItemNo;
    int current = StartDir;
    size_t pos = 0;
    if (!Path.empty() && IsPathSeparator(Path[0])) {
        current = kRootItemNo;
        pos = 1;
    }
    while (pos < Path.size()) {
        size_t end = pos;
        while (end < Path.size() && !IsPathSeparator(Path[end]))
            ++end;
        const std::string_view component = Path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty())
            return kNameNotFound;
        // Only the last component may name a file: a file holds no entries.
        const std::optional<bool> folder = isFolder(current);
        if (!folder)
            return std::nullopt;
        if (!*folder)
            return kNameNotInFolder;
        if (component == "..") {
            if (current != kRootItemNo) {
                current = parentOf(current);
                if (current < kRootItemNo || current >= ItemCount)
                    return kNameNotInFolder;
            }
            continue;
        }
        const std::optional<int> next = find(current, component);
        if (!next)
            return std::nullopt;
        current = *next;
        if (current < kRootItemNo)
            return current;
    }
    return current;
}

// The folder that holds Path's last name, found by findFolder(folderPath,
// StartDir), with that name (cut to what a record holds) in Name; or
// kNameNotFound / kNameNotInFolder.
template <class FindFolder, class IsFolder>
int ParentFolderOf(std::string_view Path, int StartDir, int ItemCount, std::string& Name, FindFolder findFolder,
                   IsFolder isFolder)
{
    size_t sep = Path.size();
    while (sep > 0 && !IsPathSeparator(Path[sep - 1]))
        --sep;
    int folder;
    if (sep == 0) {
        folder = StartDir < kRootItemNo || StartDir >= ItemCount ? kNameNotFound : StartDir;
    } else {
        const std::string_view folderPart = Path.substr(0, sep - 1);
        folder = folderPart.empty() ? kRootItemNo : findFolder(folderPart, StartDir);
    }
    const std::string_view name = Path.substr(sep);
    Name.assign(name.substr(0, std::min(name.size(), kMaxFileNameLength)));
    if (folder >= 0 && !isFolder(folder))
        return kNameNotInFolder;
    return folder;
}

} // namespace kavro
