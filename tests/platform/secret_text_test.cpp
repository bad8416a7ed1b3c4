/*
 * Checks SecretText in two ways. First, the process must stop being dumpable while any secret
 * holds bytes and become dumpable again once the last one goes, whether the bytes were
 * constructed, appended, copied, moved, cleared or reassigned. Second, the bytes must be kept
 * exactly, including an embedded NUL, and c_str must stay NUL-terminated. Taking must also empty
 * the string it takes from.
 */
#include "platform/secret_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <utility>

namespace {

// 0 while no core image may be taken and the user's other processes may not trace this one.
int Dumpable()
{
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
}

// However a secret comes to be held, the process is not dumpable until the last one goes.
TEST(SecretText, TheProcessIsNotDumpableWhileASecretIsHeld)
{
    // The process has to start dumpable, or the checks for 1 afterwards would prove nothing.
    ASSERT_EQ(Dumpable(), 1);
    const struct {
        const char* name;
        std::function<void(const std::function<void()>& whileHeld)> hold;
    } ways[] = {
        {"made from text", [](auto whileHeld) { SecretText s("pw"); whileHeld(); }},
        {"appended to an empty one", [](auto whileHeld) { SecretText s; s.Append("pw"); whileHeld(); }},
        {"a copy, after the original went",
         [](auto whileHeld) {
             auto original = std::make_unique<SecretText>("pw");
             SecretText copy(*original);
             original.reset();
             whileHeld();
         }},
        {"moved twice",
         [](auto whileHeld) {
             SecretText a("pw");
             SecretText b(std::move(a));
             SecretText c;
             c = std::move(b);
             whileHeld();
         }},
        {"one of two cleared",
         [](auto whileHeld) {
             SecretText a("pw"), b("pw2");
             a.Clear();
             whileHeld();
         }},
        {"replaced by assignment",
         [](auto whileHeld) {
             SecretText a("pw");
             a = SecretText("other");
             const SecretText& same = a;
             // Self-assignment through a reference must keep the secret held.
             a = same;
             whileHeld();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        bool ran = false;
        // whileHeld runs while the lambda's secrets are alive and must see 0. Once they are
        // destroyed the flag must be back to 1.
        way.hold([&] {
            ran = true;
            EXPECT_EQ(Dumpable(), 0);
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(Dumpable(), 1);
    }
    // An empty secret holds nothing.
    SecretText empty(""), cleared("pw");
    cleared.Clear();
    // An empty secret and a cleared one hold no bytes, so the process stays dumpable.
    EXPECT_EQ(Dumpable(), 1);
}

TEST(SecretText, KeepsTheBytesAndWipesWhatItTakes)
{
    // The length 10 is given so the string keeps the NUL and "word" after it.
    std::string typed("p\xc3\xa4ss\0word", 10);
    SecretText secret = SecretText::Taking(typed);
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(secret.View(), std::string_view("p\xc3\xa4ss\0word", 10));
    EXPECT_EQ(secret.c_str()[secret.size()], '\0');
    secret.Append(" more");
    // The 10 bytes taken plus the 5 appended give 15.
    EXPECT_EQ(secret.size(), 15u);
    EXPECT_EQ(SecretText().c_str(), std::string_view(""));
    EXPECT_TRUE(SecretText(nullptr).empty());
}

}  // namespace
