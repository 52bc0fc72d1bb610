// The GoogleTest entry with the program's application object, so widgets can be
// made and the exception net of TApplication is in place.
#include "ExceptionBox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
