/*
 * Checks the exact text that answers an agent's hook: permission decisions, added context, an
 * order to continue and the wording around user messages. Whole strings are compared, so a change
 * of key order, spacing or escaping fails even if the JSON means the same. The JSON answers are on
 * one line with sorted keys.
 */
#include "HalvexCore/Agents/AgentHookOutput.h"

#include <gtest/gtest.h>

using namespace halvex;

TEST(AgentHookOutput, PermissionAnswersByteForByte)
{
    EXPECT_EQ(AgentHookOutput::permission(true),
        QStringLiteral(
            R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})"));
    // A message has no place in an approval and must leave no trace in it.
    EXPECT_EQ(AgentHookOutput::permission(true, QStringLiteral("ignored")), AgentHookOutput::permission(true));
    EXPECT_EQ(AgentHookOutput::permission(false),
        QStringLiteral(
            R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"The user said no from Orvane. Carry on without it."},"hookEventName":"PermissionRequest"}})"));
    // The input holds real quotes and a real line break; in the raw string they appear as the JSON
    // escapes \" and \n.
    EXPECT_EQ(AgentHookOutput::permission(false, QStringLiteral("Not \"now\"\nplease")),
        QStringLiteral(
            R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Not \"now\"\nplease"},"hookEventName":"PermissionRequest"}})"));
}

TEST(AgentHookOutput, ContextAndContinue)
{
    // Slashes and the dash stay as they are, without escapes.
    EXPECT_EQ(AgentHookOutput::context(QStringLiteral("PostToolUse"), QStringLiteral("see https://x.org/a/b — ok")),
        QString::fromUtf8(
            R"({"hookSpecificOutput":{"additionalContext":"see https://x.org/a/b — ok","hookEventName":"PostToolUse"}})"));
    EXPECT_EQ(AgentHookOutput::continueWith(QStringLiteral("go on\tnow")),
        QStringLiteral(R"({"decision":"block","reason":"go on\tnow"})"));
}

TEST(AgentHookOutput, UserMessages)
{
    EXPECT_EQ(AgentHookOutput::userMessages({ QStringLiteral("use tabs") }),
        QString::fromUtf8(
            "The user sent you this message from Orvane while you were working. Take it into account now:\n"
            "\u2022 use tabs"));
    EXPECT_EQ(AgentHookOutput::userMessages({ QStringLiteral("one"), QStringLiteral("two\nlines") }),
        QString::fromUtf8(
            "The user sent you these messages from Orvane while you were working. Take it into account now:\n"
            "\u2022 one\n\u2022 two\nlines"));
    // An empty list gets the plural heading and its line break, with no bullet.
    EXPECT_EQ(AgentHookOutput::userMessages({}),
        QStringLiteral(
            "The user sent you these messages from Orvane while you were working. Take it into account now:\n"));
}
