/*
 * Checks how a settings file's path becomes a mutex name and that the mutex admits one holder per
 * file.
 */
#include "winui/SingleInstance.h"

#include <gtest/gtest.h>

namespace pokopon {
namespace {

TEST(SingleInstanceName, OneNamePerSettingsFileWhateverItsLetterCase) {
    const std::wstring name = SingleInstance::mutexNameFor("C:\\Users\\ゆい\\pokopon\\pokopon.ini");
    // Differs from the first path only in the case of its ASCII letters.
    EXPECT_EQ(name, SingleInstance::mutexNameFor("c:\\users\\ゆい\\POKOPON\\pokopon.INI"));
    EXPECT_NE(name, SingleInstance::mutexNameFor("C:\\Users\\ゆい\\pokopon2\\pokopon.ini"));
    EXPECT_NE(name, SingleInstance::mutexNameFor("C:\\Users\\けん\\pokopon\\pokopon.ini"));
    // A kernel object's name may hold no backslash but the one after its namespace.
    ASSERT_EQ(name.rfind(L"Local\\", 0), 0u);
    // "Local\" is six characters long, so the search from index 6 skips the one backslash allowed.
    EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
}

TEST(SingleInstanceClaim, ASecondClaimOfTheSameFileIsRefused) {
    const std::string file = "Z:\\tmp\\pokopon-claim-test\\pokopon.ini";
    SingleInstance first(file);
    ASSERT_TRUE(first.claim());
    // first is still in scope and holds its claim, so second must fail while other, with a
    // different file, succeeds.
    SingleInstance second(file);
    EXPECT_FALSE(second.claim());
    SingleInstance other("Z:\\tmp\\pokopon-claim-test\\other.ini");
    EXPECT_TRUE(other.claim());
}

}  // namespace
}  // namespace pokopon
