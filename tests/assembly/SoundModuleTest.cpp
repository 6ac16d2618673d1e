// The sound module as the Linux program loads it: the built module, and broken ones.

#include "assembly/SoundModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/Log.h"
#include "core/LoudnessMeasurer.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

TEST(SoundModuleTest, TheBuiltModuleBuildsASoundThatBeepsAndSpeaks) {
    // Everything the program reaches through it, with SDL's dummy driver behind.
    NullLog log;
    std::atomic<bool> done{false};
    // Its libraries first, one at a time; one that is not there is passed over.
    SoundModuleLoader loader(POKOPON_TEST_SOUND_MODULE, log, [](std::function<void()>) {},
                             [&done] { done = true; },
                             {"libno-such-library.so.9", "libebur128.so.1", "libSDL2-2.0.so.0"});
    auto sound = loader.take();
    ASSERT_TRUE(sound) << loader.error();
    EXPECT_EQ(loader.error(), "");
    EXPECT_TRUE(done);
    EXPECT_TRUE(loader.finished());
    EXPECT_FALSE(loader.take()) << "handed over once";
    sound->wake();
    sound->beeper().beep();
    EXPECT_FALSE(sound->click().isPlaying());
    // The module's own copy of the core throws errors the program's copy catches by type.
    EXPECT_THROW(sound->click().play("/no/such/key.wav"), MediaError);
    EXPECT_FALSE(sound->measurer().known("/no/such/track.mp3").has_value());
    sound->measurer().requestStop();
    sound.reset();
}

TEST(SoundModuleTest, ABrokenInstallationSaysWhatIsWrong) {
    testing::TempDir folder;
    const std::string notAModule = folder.str() + "/pokopon-sound.so";
    std::ofstream(notAModule) << "not a shared object\n";
    // A real shared object, but not ours: the C library this test runs with.
    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::fclose), &libc), 0);
    struct Case {
        std::string path;
        std::string said;
        // Known before any library is loaded, so that its box comes before the window.
        bool atOnce;
    };
    for (const Case& c : {Case{folder.str() + "/missing/pokopon-sound.so", "No such file", true},
                          Case{notAModule, notAModule, false},
                          Case{libc.dli_fname, "pokopon_makeSoundParts", false}}) {
        SCOPED_TRACE(c.path);
        NullLog log;
        bool done = false;
        SoundModuleLoader loader(c.path, log, [](std::function<void()>) {}, [&done] { done = true; },
                                 {"libSDL2-2.0.so.0"});
        if (c.atOnce) {
            EXPECT_TRUE(loader.finished());
        }
        EXPECT_FALSE(loader.take());
        EXPECT_TRUE(done) << "a failed load is told as done too";
        EXPECT_NE(loader.error().find(c.said), std::string::npos) << loader.error();
    }
}

TEST(SoundModuleTest, TheModuleIsLookedForFromTheProgramNotTheWorkingFolder) {
    const std::string path = SoundModuleLoader::nextToProgram("pokopon-sound.so");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program(self);
    EXPECT_EQ(path, program.substr(0, program.rfind('/')) + "/pokopon-sound.so");
    EXPECT_EQ(SoundModuleLoader::nextToProgram("../lib/x/pokopon/pokopon-sound.so"),
              program.substr(0, program.substr(0, program.rfind('/')).rfind('/')) +
                  "/lib/x/pokopon/pokopon-sound.so");
}

}  // namespace
}  // namespace pokopon
