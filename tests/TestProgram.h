#pragma once

// Read before every source of a shared test program (velto_add_test in tests/CMakeLists.txt).
// QTEST_MAIN and its kin then register the test class under the name of the source that
// uses them, instead of each defining main(); TestProgram.cpp's main() runs the class of
// the test whose name the program was started under. The body is Qt 6.4's own
// QTEST_MAIN_WRAPPER, so a test runs exactly as it would in a program of its own.
#include <QtTest/qtest.h>

namespace TestProgram {

using Entry = int (*)(int argc, char *argv[]);

// Called during static initialisation, once for each test source in the program.
struct Registration
{
    Registration(const char *source, Entry entry);
};

} // namespace TestProgram

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static int testProgramEntry_##TestObject(int argc, char *argv[]) \
    { \
        TESTLIB_SELFCOVERAGE_START(#TestObject) \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    static const TestProgram::Registration testProgramRegistration_##TestObject(__FILE__, \
                                                                                 testProgramEntry_##TestObject);
