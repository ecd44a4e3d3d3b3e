/*
 * replay_main.cpp --
 *
 *	Stand-in for libFuzzer's driver in builds without it: runs the
 *	harness once on every file named on the command line or found in a
 *	named folder (in name order, so that runs repeat exactly), and prints
 *	how many inputs it replayed.  A broken expectation aborts inside the
 *	harness, which fails the test.
 */

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <dirent.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
	std::size_t size);

namespace {

bool
isFolder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/* The regular files of a folder, sorted by name. */
std::vector<std::string>
filesOf(const std::string &folder)
{
    std::vector<std::string> files;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
	return files;
    }
    while (struct dirent *entry = readdir(dir)) {
	std::string name = entry->d_name;
	if (name.empty() || name[0] == '.') {
	    continue;
	}
	std::string path = folder + "/" + name;
	if (!isFolder(path)) {
	    files.push_back(path);
	}
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

bool
replay(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
	std::fprintf(stderr, "cannot read %s\n", path.c_str());
	return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(
	    reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return true;
}

}   /* namespace */

int
main(int argc, char **argv)
{
    int replayed = 0;
    int unreadable = 0;
    for (int k = 1; k < argc; k++) {
	std::string arg = argv[k];
	std::vector<std::string> files =
		isFolder(arg) ? filesOf(arg) : std::vector<std::string>{arg};
	for (const std::string &file : files) {
	    if (replay(file)) {
		replayed++;
	    } else {
		unreadable++;
	    }
	}
    }
    std::printf("%d inputs replayed\n", replayed);
    return unreadable == 0 && replayed > 0 ? 0 : 1;
}
