#include "model/images_folder.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>

#include "regular_file.h"
#endif

#include "model/cp932.h"
#include "model/message_catalogue.h"

namespace {

#ifdef _WIN32

// Windows file names ignore case already: the name is the entry, and never unclear.
std::string FindEntry(const std::string&, const std::string& name, std::vector<std::string>&) { return name; }

#else

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The entry of folder that name means: name itself when it exists (or cannot be looked at),
// else the single entry that equals it ignoring case; name again when there is none or the
// choice is not clear, with the entries that make it unclear in candidates.
std::string FindEntry(const std::string& folder, const std::string& name, std::vector<std::string>& candidates) {
    struct stat status {};
    const std::string exact = folder + "/" + name;
    if (lstat(exact.c_str(), &status) == 0 || errno != ENOENT) return name;

    DIR* pDir = opendir(folder.c_str());
    if (!pDir) return name;
    std::vector<std::string> found;
    while (const dirent* pEntry = readdir(pDir)) {
        if (EqualsIgnoringAsciiCase(pEntry->d_name, name)) found.emplace_back(pEntry->d_name);
    }
    closedir(pDir);
    if (found.size() == 1) return found[0];
    if (found.size() > 1) {
        std::sort(found.begin(), found.end());
        candidates = std::move(found);
    }
    return name;
}

#endif

std::vector<std::string> SplitFolders(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t nStart = 0;
    while (nStart <= path.size()) {
        const std::size_t nEnd = std::min(path.find('/', nStart), path.size());
        if (nEnd > nStart) parts.push_back(path.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return parts;
}

// ResolveImagesFileName, and the names that matched ignoring case where the choice was not clear.
std::string ResolvePath(const std::string& folder, std::string_view cp932Name, std::vector<std::string>& candidates) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::vector<std::string> parts = SplitFolders(Cp932FileNameToPath(cp932Name));
    for (const std::string& part : parts) {
        const std::string entry = FindEntry(path, part, candidates);
        path = (path == "/" ? path : path + "/") + entry;
    }
    return path;
}

}  // namespace

std::string ResolveImagesFileName(const std::string& folder, std::string_view cp932Name) {
    std::vector<std::string> candidates;
    return ResolvePath(folder, cp932Name, candidates);
}

#ifndef _WIN32  // see images_folder_win.cpp

// The toolkit's one rule for input files, in the terms of start-up's messages.
OpenedFile OpenRegularFile(const std::string& path) {
    toolkit::RegularFile opened = toolkit::OpenRegularFile(path);
    OpenedFile result;
    result.path = path;
    result.reason = std::move(opened.reason);
    if (opened.file) {
        result.status = OpenStatus::OPENED;
        result.file.reset(opened.file.release());
    } else {
        result.status = opened.missing ? OpenStatus::NOT_FOUND : OpenStatus::OPEN_FAILED;
    }
    return result;
}

#endif

OpenedFile OpenImagesFile(const std::string& folder, std::string_view cp932Name) {
    std::vector<std::string> candidates;
    OpenedFile result = OpenRegularFile(ResolvePath(folder, cp932Name, candidates));
    if (result.status == OpenStatus::NOT_FOUND && !candidates.empty()) {
        // Not "no such file": the name is there several times over, in other cases.
        std::string names;
        for (const std::string& candidate : candidates) names += (names.empty() ? "" : ", ") + candidate;
        result.reason = std::to_string(candidates.size()) + " names match it when case is ignored (" + names +
                        "), so none is taken";
    }
    return result;
}

std::int32_t GetOpenErrorID(OpenStatus status) {
    return status == OpenStatus::NOT_FOUND ? ERR_FILE_NOT_FOUND : ERR_OPEN_FAILED;
}
