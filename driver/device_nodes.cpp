#include "driver/device_nodes.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace keldax {

namespace {

// `prefix` + N -> N, or -1 for any other name.
long NodeNumber(const std::string &name, const std::string &prefix)
{
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6)
        return -1;
    long number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

}  // namespace

std::vector<std::string> NumberedNodes(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> nodes;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *entry = readdir(d))
            if (NodeNumber(entry->d_name, prefix) >= 0)
                nodes.emplace_back(entry->d_name);
        closedir(d);
    }
    std::sort(nodes.begin(), nodes.end(), [&prefix](const std::string &a, const std::string &b) {
        return NodeNumber(a, prefix) < NodeNumber(b, prefix);
    });
    return nodes;
}

std::string NodeAccess(const std::string &path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "cannot stat it";
    const passwd *owner = getpwuid(status.st_uid);
    const group *grp = getgrgid(status.st_gid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", unsigned(status.st_mode & 0777));
    return std::string("owner ") + (owner ? owner->pw_name : std::to_string(status.st_uid)) + ":" +
           (grp ? grp->gr_name : std::to_string(status.st_gid)) + ", mode " + mode;
}

}  // namespace keldax
