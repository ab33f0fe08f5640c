// main() of a shared test program. The program is reached through hard links named after
// its tests (tests/CMakeLists.txt makes them); the name it was started under picks the test,
// so the command line, the application name and a test's own re-start of itself
// (QCoreApplication::applicationFilePath) are what they would be in a program of its own.
#include "TestProgram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The tests of this program and their sources, written by CMake (tests/CMakeLists.txt).
struct TestProgramMember
{
    const char *test;
    const char *sources; // ';'-separated file names
};
extern const TestProgramMember testProgramMembers[];

namespace {

struct Registered
{
    std::string source; // file name only
    TestProgram::Entry entry;
};

std::vector<Registered> &registered()
{
    static std::vector<Registered> all;
    return all;
}

std::string fileName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool listed(const char *sources, const std::string &name)
{
    std::string list = std::string(";") + sources + ";";
    return list.find(";" + name + ";") != std::string::npos;
}

} // namespace

TestProgram::Registration::Registration(const char *source, Entry entry)
{
    registered().push_back({fileName(source), entry});
}

int main(int argc, char *argv[])
{
    const std::string name = fileName(argc > 0 ? argv[0] : "");
    for (const TestProgramMember *member = testProgramMembers; member->test; ++member) {
        if (name != member->test)
            continue;
        for (const Registered &r : registered()) {
            if (listed(member->sources, r.source))
                return r.entry(argc, argv);
        }
        std::fprintf(stderr, "%s: no test class found in its sources (%s)\n", member->test, member->sources);
        return 2;
    }
    std::fprintf(stderr, "This program holds several tests; start it through the link named after one:\n");
    for (const TestProgramMember *member = testProgramMembers; member->test; ++member)
        std::fprintf(stderr, "  %s\n", member->test);
    return 2;
}
