// The GoogleTest entry with the program's application object, so widgets can be
// made and the exception net of TApplication is in place, and with the
// program's own process set-up, so a test of a file over the size limit
// fails when the program stops ignoring SIGXFSZ.
#include "ExceptionBox.h"
#include "ProcessSetup.h"

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    // A signal the runner left ignored would hide what the set-up does.
    std::signal(SIGXFSZ, SIG_DFL);
    SetUpProcess();
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
