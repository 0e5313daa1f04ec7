/*
 * Checks how hook entries are merged into an agent's JSON settings and taken out again, first on
 * document text and then on files on disk. The text tests pass an optional string to install() and
 * uninstall() and compare the result with JSON built by the helpers below, or byte for byte where
 * layout counts. The file tests run the same operations through installInFile() and
 * uninstallFromFile() in a temporary home, then look at content, permission bits, links and the
 * backup. An entry counts as own by the marker in its command text, so the fixtures mix entries
 * with and without it.
 */
#include "HalvexCore/Agents/AgentHookConfig.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "support/FileModes.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

using namespace halvex;
using nlohmann::json;

namespace {

// Has the form command() gives for claude, so entries that carry it are recognised as own by
// isInstalled() and uninstall().
const std::string kCommand = "'/opt/orvane/bin/orvane' --agent-hook claude";

// Builds the group expected for one event, with a single command entry inside. The matcher key is
// left out when the event has none, since a null member would not compare equal to a missing one.
json ownGroup(const AgentHookConfig::Event& event, const std::string& command)
{
    // json::array is spelled out because nlohmann/json reads a braced list of pairs that start
    // with a string as an object, and the entries must sit in a list.
    json group = { { "hooks",
        json::array({ { { "type", "command" }, { "command", command }, { "timeout", event.timeout } } }) } };
    if (event.matcher)
        group["matcher"] = *event.matcher;
    return group;
}

// The "hooks" object that install() writes into an empty document.
json ownHooks(AgentKind kind, const std::string& command)
{
    json hooks = json::object();
    // Holds one group per event name; if a kind listed the same name twice, the later group would
    // replace the earlier one here.
    for (const auto& event : AgentHookConfig::events(kind))
        hooks[event.name] = json::array({ ownGroup(event, command) });
    return hooks;
}

using halvex::test::entryModeOf;

// What install() and uninstall() must do with a document: succeed, throw ConfigError, or throw
// something else because the text could not be read. DocumentTable branches on this.
enum class Outcome { ok, notAnObject, readerError };

// One row of DocumentTable. Both expected documents are compared as parsed JSON, so key order and
// spacing in a row do not matter.
struct DocumentCase {
    const char* name;
    // nullopt stands for no document at all, as opposed to an empty one; the table expects the
    // same results for both.
    std::optional<std::string> document;
    Outcome outcome;
    // The answer of isInstalled() for the document as given, before anything is installed. It is
    // checked for failing rows too.
    bool installed;
    json afterInstall; // null: not checked
    // The result of uninstall() on the original document, not on the installed one. Rows that must
    // throw leave it null, as the loop moves on before using it.
    json afterUninstall;
    // uninstall(install(document)) == uninstall(document); not so where
    // install() replaced a member of the wrong shape.
    bool roundTrips = true;
};

// Takes the document by value, so the caller's fixture keeps its own hooks while the copy gets the
// expected ones next to its other members.
json withHooks(json document, const json& hooks)
{
    document["hooks"] = hooks;
    return document;
}

} // namespace

// Raw values are matched exactly, so "Claude" with a capital and the empty string both give
// nullopt instead of falling back to some kind.
TEST(AgentKind, RawValuesAndNames)
{
    EXPECT_EQ(AgentKinds::rawValue(AgentKind::claude), "claude");
    EXPECT_EQ(AgentKinds::rawValue(AgentKind::codex), "codex");
    EXPECT_EQ(AgentKinds::fromRawValue("codex"), AgentKind::codex);
    EXPECT_EQ(AgentKinds::fromRawValue("Claude"), std::nullopt);
    EXPECT_EQ(AgentKinds::fromRawValue(""), std::nullopt);
    EXPECT_EQ(AgentKinds::displayName(AgentKind::claude), QStringLiteral("Claude Code"));
    EXPECT_EQ(AgentKinds::displayName(AgentKind::codex), QStringLiteral("Codex"));
    EXPECT_EQ(AgentKinds::allCases.front(), AgentKind::claude);
}

// The order of the events is part of what is checked, and DocumentTable relies on it too: it takes
// index 2 for PreToolUse and index 4 for Stop.
TEST(AgentHookConfig, EventsPerKind)
{
    const auto& claude = AgentHookConfig::events(AgentKind::claude);
    // ASSERT and not EXPECT, because the lines below index up to 6 and would read past the end of
    // a shorter list.
    ASSERT_EQ(claude.size(), 7u);
    EXPECT_EQ(claude[5], (AgentHookConfig::Event{ "PermissionRequest", "*", 310 }));
    EXPECT_EQ(claude[6], (AgentHookConfig::Event{ "SessionEnd", std::nullopt, 5 }));
    EXPECT_EQ(claude[2], (AgentHookConfig::Event{ "PreToolUse", "*", 5 }));
    const auto& codex = AgentHookConfig::events(AgentKind::codex);
    ASSERT_EQ(codex.size(), 5u);
    EXPECT_EQ(codex.back().name, "Stop");
}

TEST(AgentHookConfig, CommandQuotesThePathAsOneWord)
{
    EXPECT_EQ(AgentHookConfig::command("/usr/bin/orvane", AgentKind::codex), "'/usr/bin/orvane' --agent-hook codex");
    EXPECT_EQ(AgentHookConfig::command("/home/me/My Apps/orvane", AgentKind::claude),
        "'/home/me/My Apps/orvane' --agent-hook claude");
    // A single-quoted shell word cannot hold a single quote, so the quote is written as '\'' which
    // closes the word, adds an escaped quote and opens it again. The C++ literal doubles the
    // backslash: it's becomes it'\''s.
    EXPECT_EQ(
        AgentHookConfig::command("/opt/it's/orvane", AgentKind::claude), "'/opt/it'\\''s/orvane' --agent-hook claude");
}

// Sends each document through isInstalled(), install() and uninstall() for claude. Rows that must
// fail stop after the checks on what is thrown.
TEST(AgentHookConfig, DocumentTable)
{
    const json foreignEntry = { { "type", "command" }, { "command", "lint.sh" } };
    // Path and kind differ from kCommand on purpose: the entry must be found by its marker, not by
    // being equal to the command that is being installed.
    const json own = { { "type", "command" }, { "command", "'/x' --agent-hook codex" }, { "timeout", 5 } };
    const json ownHooksClaude = ownHooks(AgentKind::claude, kCommand);

    // PreToolUse: a foreign Bash group, then a group with a foreign and an own entry.
    const json mixed = { { "model", "opus" },
        { "hooks",
            { { "PreToolUse",
                  json::array({ { { "matcher", "Bash" }, { "hooks", json::array({ foreignEntry }) } },
                      { { "hooks", json::array({ foreignEntry, own }) }, { "note", 1 } } }) },
                { "Notification", json::array({ { { "hooks", json::array({ foreignEntry }) } } }) } } } };
    // Begins as a plain install and then overrides the events that hold foreign groups. In
    // PreToolUse the foreign groups keep their order, the old own entry leaves the second group
    // while its note stays, and the new own group goes last.
    json mixedInstalled = ownHooksClaude;
    mixedInstalled["PreToolUse"] = json::array({ { { "matcher", "Bash" }, { "hooks", json::array({ foreignEntry }) } },
        { { "hooks", json::array({ foreignEntry }) }, { "note", 1 } },
        ownGroup(AgentHookConfig::events(AgentKind::claude)[2], kCommand) });
    // install() adds no group of its own to Notification, so the foreign one stands alone.
    mixedInstalled["Notification"] = json::array({ { { "hooks", json::array({ foreignEntry }) } } });
    // The second PreToolUse group survives because a foreign entry is left in it; a group goes
    // away when its list of entries is empty.
    const json mixedUninstalled = { { "model", "opus" },
        { "hooks",
            { { "PreToolUse",
                  json::array({ { { "matcher", "Bash" }, { "hooks", json::array({ foreignEntry }) } },
                      { { "hooks", json::array({ foreignEntry }) }, { "note", 1 } } }) },
                { "Notification", json::array({ { { "hooks", json::array({ foreignEntry }) } } }) } } } };

    // Entries that are plain text or lack a command stay; a foreign command
    // holding the marker counts as own.
    const json oddEntries = { { "hooks",
        { { "Stop",
            json::array({ { { "hooks",
                json::array({ "echo", { { "type", "command" } }, { { "command", 7 } },
                    { { "command", "other --agent-hook thing" } } }) } } }) } } } };
    const json oddStripped = { { "hooks",
        { { "Stop",
            json::array(
                { { { "hooks", json::array({ "echo", { { "type", "command" } }, { { "command", 7 } } }) } } }) } } } };

    // The stripped foreign group stays first in Stop and the fresh own group follows it, so the
    // entry with the foreign marker is gone after an install as well.
    json oddInstalled = ownHooksClaude;
    oddInstalled["Stop"] = json::array(
        { oddStripped["hooks"]["Stop"][0], ownGroup(AgentHookConfig::events(AgentKind::claude)[4], kCommand) });

    // Empty shells are removed even without own entries.
    const json empties
        = { { "hooks", { { "Stop", json::array({ { { "hooks", json::array() } } }) }, { "Other", json::array() } } } };

    // An event value that is not a list of objects; a "hooks" that is a list.
    const json textList = { { "hooks", { { "Stop", json::array({ "text" }) }, { "Custom", json::array({ "x" }) } } } };
    // Stop held a list of text and is overwritten with the own group. Custom is just as odd, but
    // install() has nothing to put there and leaves it alone.
    json textListInstalled = ownHooksClaude;
    textListInstalled["Custom"] = json::array({ "x" });
    const json hooksList = { { "hooks", json::array({ 1, 2 }) }, { "theme", "dark" } };

    // A top-level array gives ConfigError, while a bare number or string counts as a reader error.
    // The two rows that end in false skip the round trip: with hooks as [1,2], uninstall() alone
    // keeps the list, but install() has already overwritten it and no later uninstall can bring it
    // back.
    const std::vector<DocumentCase> cases{
        { "missing", std::nullopt, Outcome::ok, false, { { "hooks", ownHooksClaude } }, json::object() },
        { "empty", std::string(), Outcome::ok, false, { { "hooks", ownHooksClaude } }, json::object() },
        { "blanks", std::string(" \n\t\r "), Outcome::ok, false, { { "hooks", ownHooksClaude } }, json::object() },
        { "empty object", std::string("{}"), Outcome::ok, false, { { "hooks", ownHooksClaude } }, json::object() },
        { "array", std::string("[{\"hooks\":{}}]"), Outcome::notAnObject, false, nullptr, nullptr },
        { "not JSON", std::string("{\"hooks\":"), Outcome::readerError, false, nullptr, nullptr },
        { "bare number", std::string("42"), Outcome::readerError, false, nullptr, nullptr },
        { "bare string", std::string("\"--agent-hook\""), Outcome::readerError, false, nullptr, nullptr },
        { "mixed own and foreign", mixed.dump(), Outcome::ok, true, withHooks(mixed, mixedInstalled),
            mixedUninstalled },
        { "odd entries", oddEntries.dump(), Outcome::ok, true, { { "hooks", oddInstalled } }, oddStripped },
        { "empty shells", empties.dump(), Outcome::ok, false, { { "hooks", ownHooksClaude } }, json::object() },
        { "event value of text", textList.dump(), Outcome::ok, false, { { "hooks", textListInstalled } }, textList,
            false },
        { "hooks as a list", hooksList.dump(), Outcome::ok, false, { { "hooks", ownHooksClaude }, { "theme", "dark" } },
            hooksList, false },
    };

    for (const auto& c : cases) {
        // All rows share the assertions below, so the name is needed to tell which row failed.
        SCOPED_TRACE(c.name);
        // Asked before the switch because it must answer without throwing even for text that
        // cannot be read. The bare string row holds the marker and still gives false, so a plain
        // text search would not do.
        EXPECT_EQ(AgentHookConfig::isInstalled(c.document), c.installed);
        switch (c.outcome) {
        case Outcome::notAnObject:
            EXPECT_THROW(
                AgentHookConfig::install(c.document, kCommand, AgentKind::claude), AgentHookConfig::ConfigError);
            EXPECT_THROW(AgentHookConfig::uninstall(c.document), AgentHookConfig::ConfigError);
            // Goes on to the next row of the loop, not just out of the switch, so nothing below
            // runs for a document that must be refused.
            continue;
        case Outcome::readerError:
            EXPECT_ANY_THROW(AgentHookConfig::install(c.document, kCommand, AgentKind::claude));
            EXPECT_ANY_THROW(AgentHookConfig::uninstall(c.document));
            // EXPECT_ANY_THROW would accept ConfigError too, so the call is made once more to rule
            // that type out. Its handler stands first, as the general one could otherwise take the
            // exception.
            try {
                AgentHookConfig::uninstall(c.document);
            } catch (const AgentHookConfig::ConfigError&) {
                ADD_FAILURE() << "a reader error is not notAJSONObject";
            } catch (const std::exception&) {
            }
            continue;
        case Outcome::ok:
            break;
        }
        const std::string installed = AgentHookConfig::install(c.document, kCommand, AgentKind::claude);
        if (!c.afterInstall.is_null()) {
            EXPECT_EQ(json::parse(installed), c.afterInstall);
        }
        EXPECT_TRUE(AgentHookConfig::isInstalled(installed));
        // Installing is idempotent, byte for byte.
        EXPECT_EQ(AgentHookConfig::install(installed, kCommand, AgentKind::claude), installed);
        // Works on the original document, so it also covers rows that already hold own entries or
        // have none.
        const std::string uninstalled = AgentHookConfig::uninstall(c.document);
        EXPECT_EQ(json::parse(uninstalled), c.afterUninstall);
        EXPECT_FALSE(AgentHookConfig::isInstalled(uninstalled));
        // Removing what was installed gives the uninstalled document back.
        if (c.roundTrips) {
            // Compared as text and not as parsed JSON, so both ways must end in the same layout as
            // well.
            EXPECT_EQ(AgentHookConfig::uninstall(installed), uninstalled);
        }
    }
}

// Fixes the layout of the written document: two spaces per level, keys in alphabetical order
// (PostToolUse before PreToolUse, hooks before matcher), no newline at the end, and no matcher key
// for events without one.
TEST(AgentHookConfig, InstallWritesExactBytes)
{
    // Spaces and line breaks inside the raw string are part of the expected bytes, so it must not
    // be indented to fit the code.
    const std::string expected = R"({
  "hooks": {
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": "'/usr/bin/orvane' --agent-hook codex",
            "timeout": 5,
            "type": "command"
          }
        ],
        "matcher": "*"
      }
    ],
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": "'/usr/bin/orvane' --agent-hook codex",
            "timeout": 5,
            "type": "command"
          }
        ],
        "matcher": "*"
      }
    ],
    "SessionStart": [
      {
        "hooks": [
          {
            "command": "'/usr/bin/orvane' --agent-hook codex",
            "timeout": 5,
            "type": "command"
          }
        ]
      }
    ],
    "Stop": [
      {
        "hooks": [
          {
            "command": "'/usr/bin/orvane' --agent-hook codex",
            "timeout": 5,
            "type": "command"
          }
        ]
      }
    ],
    "UserPromptSubmit": [
      {
        "hooks": [
          {
            "command": "'/usr/bin/orvane' --agent-hook codex",
            "timeout": 5,
            "type": "command"
          }
        ]
      }
    ]
  }
})";
    const std::string command = AgentHookConfig::command("/usr/bin/orvane", AgentKind::codex);
    EXPECT_EQ(AgentHookConfig::install(std::nullopt, command, AgentKind::codex), expected);
    // With nothing to remove and no document, the result is an empty object without a hooks
    // member.
    EXPECT_EQ(AgentHookConfig::uninstall(std::nullopt), "{}");
}

// A document without own entries is still rewritten. Members are sorted at each level, so alpha
// comes before zeta and a before b, lists keep their order, and the escaped slash in x\/y comes
// out plain.
TEST(AgentHookConfig, RewritesWithSortedKeysAndPlainSlashes)
{
    const std::string document = R"({"zeta":{"b":1,"a":"x\/y"},"alpha":[1.5,true,null]})";
    EXPECT_EQ(AgentHookConfig::uninstall(document),
        "{\n  \"alpha\": [\n    1.5,\n    true,\n    null\n  ],\n  \"zeta\": {\n    \"a\": \"x/y\",\n    \"b\": 1\n  "
        "}\n}");
}

// A document nested tens of thousands of levels deep is refused, never
// written (writing it used to recurse until the stack ran out).
TEST(AgentHookConfig, RefusesDocumentsNestedTooDeep)
{
    // nested(3) gives {"a":[[]]}. The depth has to be 2 or more, since 1 would leave the member
    // without a value.
    const auto nested = [](std::size_t depth) {
        // {"a": [[...]]}: the object is the first level.
        return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // 512 levels is the deepest document accepted, and it must pass both operations unharmed.
    const std::string deepest = nested(512);
    EXPECT_EQ(json::parse(AgentHookConfig::uninstall(deepest)), json::parse(deepest));
    EXPECT_TRUE(AgentHookConfig::isInstalled(AgentHookConfig::install(deepest, kCommand, AgentKind::claude)));

    // 513 is the first depth refused, which pins the limit from the other side; 50,000 stands for
    // input deep enough to strain a recursive writer.
    for (const std::size_t depth : { std::size_t{ 513 }, std::size_t{ 50'000 } }) {
        const std::string tooDeep = nested(depth);
        EXPECT_THROW(AgentHookConfig::install(tooDeep, kCommand, AgentKind::claude), std::exception) << depth;
        EXPECT_THROW(AgentHookConfig::uninstall(tooDeep), std::exception) << depth;
        // The question gets a plain false where the two operations throw.
        EXPECT_FALSE(AgentHookConfig::isInstalled(tooDeep)) << depth;
    }
}

TEST(AgentHookConfigFile, DeepDocumentIsLeftAsItWas)
{
    test::TempHome home;
    const auto file = home.path() / "settings.json";
    const std::string deep = "{\"a\":" + std::string(50'000, '[') + std::string(50'000, ']') + "}";
    ASSERT_TRUE(FileIO::writeAtomically(file, deep));
    // The exception seen on document text turns into a false return here, and the file must keep
    // its bytes.
    EXPECT_FALSE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
    EXPECT_FALSE(AgentHookConfig::uninstallFromFile(file));
    EXPECT_EQ(FileIO::readFile(file).bytes, deep);
}

// A file its user made read-only is neither replaced nor backed up, through a
// link too; the same file made writable again is connected as usual.
TEST(AgentHookConfigFile, ReadOnlyFileIsLeftAsItWas)
{
    test::TempHome home;
    const auto file = home.path() / "settings.json";
    const std::string mine = R"({"model":"mine"})";
    ASSERT_TRUE(FileIO::writeAtomically(file, mine));
    const auto readOnly
        = std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    // The mode is changed after the content has been written, and the link made below leads to
    // this same file.
    std::filesystem::permissions(file, readOnly);
    const auto link = home.path() / "link.json";
    std::filesystem::create_symlink(file, link);
    for (const auto& path : { file, link }) {
        EXPECT_TRUE(AgentHookConfig::isReadOnly(path));
        EXPECT_FALSE(AgentHookConfig::installInFile(path, kCommand, AgentKind::claude));
        EXPECT_FALSE(AgentHookConfig::uninstallFromFile(path));
    }
    EXPECT_EQ(FileIO::readFile(file).bytes, mine);
    // perms::all masks the result down to the read, write and execute bits, which is all that
    // readOnly sets.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, readOnly);
    // The refusal comes before the backup step, unlike a file with unusable content, for which
    // FailuresLeaveTheFileAsItWas expects a backup.
    EXPECT_FALSE(std::filesystem::exists(AgentHookConfig::backupPath(file)));
    // A missing file must not count as read-only, or a first install could never create it.
    EXPECT_FALSE(AgentHookConfig::isReadOnly(home.path() / "missing.json"));

    // perm_options::add keeps the read bits. The default replaces the whole mode and would leave
    // the file writable but unreadable for its owner.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_FALSE(AgentHookConfig::isReadOnly(file));
    EXPECT_TRUE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
}

// Numbers of the user's come back exactly as written; the JSON library alone
// would round them to the nearest double.
TEST(AgentHookConfig, KeepsForeignNumbersAsWritten)
{
    // The adjacent raw strings join into one line. The values are picked to lose something as
    // doubles or when reprinted: too many digits, the exponent form 1E+2, the trailing zero of
    // 2.50, the sign of -0.0, and the ends of the 64-bit integer ranges.
    const std::string document
        = R"({"big":123456789012345678901234567890,"neg":-98765432109876543210123,)"
          R"("fine":0.1000000000000000000001,"exp":1E+2,"list":[2.50,-0.0,18446744073709551615],)"
          R"("int":-9223372036854775808})";
    EXPECT_EQ(AgentHookConfig::uninstall(document),
        "{\n  \"big\": 123456789012345678901234567890,\n  \"exp\": 1E+2,\n  \"fine\": 0.1000000000000000000001,\n"
        "  \"int\": -9223372036854775808,\n  \"list\": [\n    2.50,\n    -0.0,\n    18446744073709551615\n  ],\n"
        "  \"neg\": -98765432109876543210123\n}");
    const std::string installed = AgentHookConfig::install(document, kCommand, AgentKind::codex);
    // The comma is part of the search so that a number with extra digits or an exponent added
    // would not match.
    EXPECT_NE(installed.find("\"big\": 123456789012345678901234567890,"), std::string::npos);
    EXPECT_EQ(AgentHookConfig::uninstall(installed), AgentHookConfig::uninstall(document));
}

TEST(AgentHookConfig, CommandThatIsNotUtf8IsRefused)
{
    // The byte 0xff cannot occur in UTF-8, which JSON text has to be, so install() throws instead
    // of passing on a changed path. The quote after \xff also ends the escape; a hex digit there
    // would become part of it.
    EXPECT_THROW(
        AgentHookConfig::install(std::nullopt, "'/opt/\xff' --agent-hook claude", AgentKind::claude), std::exception);
}

TEST(AgentHookConfig, InstallingOneKindReplacesTheOther)
{
    // Starts from a document that holds codex entries. Comparing the whole result shows that no
    // codex command is left beside the claude ones.
    const std::string codex
        = AgentHookConfig::install(std::nullopt, AgentHookConfig::command("/o", AgentKind::codex), AgentKind::codex);
    const json claude = json::parse(AgentHookConfig::install(codex, kCommand, AgentKind::claude));
    EXPECT_EQ(claude, json({ { "hooks", ownHooks(AgentKind::claude, kCommand) } }));
}

// Connecting and disconnecting in the file itself.
TEST(AgentHookConfigFile, MissingFileGetsFolderAndFileWithoutBackup)
{
    test::TempHome home;
    // The .claude folder is not created here, so installInFile() has to make it along with the
    // file.
    const auto file = home.path() / ".claude" / "settings.json";
    ASSERT_TRUE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
    EXPECT_EQ(FileIO::readFile(file).bytes, AgentHookConfig::install(std::nullopt, kCommand, AgentKind::claude));
    // A file that did not exist before is readable and writable by its owner alone.
    EXPECT_EQ(entryModeOf(file), 0600u);
    EXPECT_FALSE(std::filesystem::exists(AgentHookConfig::backupPath(file)));
}

TEST(AgentHookConfigFile, BackupOnceKeepsModeAndContent)
{
    test::TempHome home;
    const auto file = home.path() / "settings.json";
    const std::string original = R"({"model":"opus"})";
    // The mode is then set to 0644 by hand, so that keeping it on the file can be told apart from
    // the 0600 expected on the backup.
    ASSERT_TRUE(FileIO::writeAtomically(file, original));
    ::chmod(file.c_str(), 0644);

    ASSERT_TRUE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
    const auto backup = home.path() / "settings.json.orvane-backup";
    EXPECT_EQ(AgentHookConfig::backupPath(file), backup);
    EXPECT_EQ(FileIO::readFile(backup).bytes, original);
    EXPECT_EQ(entryModeOf(backup), 0600u);
    EXPECT_EQ(entryModeOf(file), 0644u);
    const std::string once = FileIO::readFile(file).bytes;

    // The file now holds own hooks. A second backup would overwrite the user's original with them,
    // so the first one has to stay.
    ASSERT_TRUE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
    EXPECT_EQ(FileIO::readFile(file).bytes, once);
    EXPECT_EQ(FileIO::readFile(backup).bytes, original);

    ASSERT_TRUE(AgentHookConfig::uninstallFromFile(file));
    // Compared as parsed JSON because uninstalling writes its own layout, not the single line the
    // user had.
    EXPECT_EQ(json::parse(FileIO::readFile(file).bytes), json::parse(original));
    EXPECT_EQ(FileIO::readFile(backup).bytes, original);
}

TEST(AgentHookConfigFile, WritesThroughSymbolicLink)
{
    test::TempHome home;
    const auto target = home.path() / "dotfiles" / "settings.json";
    const auto file = home.path() / ".claude" / "settings.json";
    std::filesystem::create_directories(target.parent_path());
    // create_symlink makes no folders, so the link's parent must exist beforehand.
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(FileIO::writeAtomically(target, "{}"));
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, file);

    ASSERT_TRUE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
    // Renaming a new file over the link would turn it into a plain file and leave the target
    // unchanged. The link must remain, and the target must get both the new content and its old
    // mode.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(AgentHookConfig::isInstalled(FileIO::readFile(target).bytes));
    EXPECT_EQ(entryModeOf(target), 0640u);
}

TEST(AgentHookConfigFile, BackupNeverFollowsALink)
{
    test::TempHome home;
    const auto file = home.path() / "settings.json";
    const auto elsewhere = home.path() / "elsewhere";
    ASSERT_TRUE(FileIO::writeAtomically(file, "{}"));
    ASSERT_TRUE(FileIO::writeAtomically(elsewhere, "precious"));
    // A link already sits where the backup goes. Writing through it would replace "precious" with
    // the settings text, yet the install itself must still succeed.
    std::filesystem::create_symlink(elsewhere, AgentHookConfig::backupPath(file));

    ASSERT_TRUE(AgentHookConfig::installInFile(file, kCommand, AgentKind::claude));
    EXPECT_EQ(FileIO::readFile(elsewhere).bytes, "precious");
}

TEST(AgentHookConfigFile, FailuresLeaveTheFileAsItWas)
{
    test::TempHome home;
    const auto file = home.path() / "hooks.json";
    // Readable JSON, but a list has no place for a hooks member, so both operations refuse it.
    ASSERT_TRUE(FileIO::writeAtomically(file, "[1,2]"));
    EXPECT_FALSE(AgentHookConfig::installInFile(file, kCommand, AgentKind::codex));
    EXPECT_FALSE(AgentHookConfig::uninstallFromFile(file));
    EXPECT_EQ(FileIO::readFile(file).bytes, "[1,2]");
    // The backup is there although both calls returned false, so it does not depend on the change
    // going through.
    EXPECT_EQ(FileIO::readFile(AgentHookConfig::backupPath(file)).bytes, "[1,2]");

    // Something that exists but cannot be read as a file is never replaced.
    const auto folder = home.path() / "folder.json";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(AgentHookConfig::installInFile(folder, kCommand, AgentKind::codex));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(AgentHookConfigFile, DisconnectingWithoutFileWritesEmptyObject)
{
    test::TempHome home;
    const auto file = home.path() / ".codex" / "hooks.json";
    // Disconnecting with no file counts as success and creates both the folder and a file with an
    // empty object.
    ASSERT_TRUE(AgentHookConfig::uninstallFromFile(file));
    EXPECT_EQ(FileIO::readFile(file).bytes, "{}");
}

TEST(AgentHookConfigFile, ConfigPathsUnderHome)
{
    test::ScopedEnvironment environment;
    // HOME must be set before configPath() is called, as the paths are built from it. The file
    // name differs by kind too: settings.json for claude, hooks.json for codex.
    environment.set("HOME", "/home/tester");
    EXPECT_EQ(AgentHookConfig::configPath(AgentKind::claude), "/home/tester/.claude/settings.json");
    EXPECT_EQ(AgentHookConfig::configPath(AgentKind::codex), "/home/tester/.codex/hooks.json");
}
