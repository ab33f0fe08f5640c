// Linked into every test program. The tests trash items, write settings, logs and caches
// in their home folder; run by hand outside tests/run-isolated.sh that would be the
// person's own. Such a run stops before the first test.
#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

// The XDG folders, which hold the Trash, settings and caches, lie inside the private folder
// run-isolated.sh made. HOME is not checked: a test may start a child of its own with a
// home that cannot be written.
bool isolated()
{
    const QByteArray base = qgetenv("VELTO_TEST_BASE");
    if (!base.startsWith('/'))
        return false;
    const QByteArray inside = QByteArray(base).append('/');
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        if (!qgetenv(name).startsWith(inside))
            return false;
    }
    return true;
}

const bool checked = [] {
    if (!isolated()) {
        std::fputs("This test changes the Trash, settings and files of its home folder. Run it with ctest, or "
                   "as tests/run-isolated.sh --same-user PROGRAM.\n",
                   stderr);
        std::_Exit(2);
    }
    return true;
}();

} // namespace
