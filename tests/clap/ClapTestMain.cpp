#include "ClapHost.h"

#include <gtest/gtest.h>

// The test program's own thread is the host's main thread; the library is loaded on first use
// and its entry deinitialised after the last test.
int main (int argc, char** argv)
{
    clapHost::setThreadRole (clapHost::Role::main);
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    clapHost::Library::close();
    return result;
}
