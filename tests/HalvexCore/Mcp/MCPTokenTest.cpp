/*
 * Pins down the shape of an MCP token, the check that accepts only that shape, and the client
 * setup texts that carry it. What generate() returns is examined directly and also passed to
 * isWellFormed(), so the maker and the checker can't drift apart unnoticed. The endpoint from
 * endpointURL() goes into both client texts, which are compared character for character.
 */
#include "HalvexCore/Mcp/MCPToken.h"

#include <gtest/gtest.h>

#include <set>

using namespace halvex;

TEST(MCPToken, FortyEightLowerCaseHexDigitsAndNeverTheSameTwice)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::optional<std::string> token = MCPToken::generate();
        // Asserted, not expected: the lines below dereference the optional, so the test has to end
        // here when there is no token.
        ASSERT_TRUE(token.has_value());
        ASSERT_EQ(token->size(), 48u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(MCPToken, OnlyWhatGenerateMakesIsWellFormed)
{
    const std::string good = "0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(MCPToken::isWellFormed(good));
    EXPECT_TRUE(MCPToken::isWellFormed(MCPToken::generate().value()));
    // The last five rows keep the length at 48, so only the check of the characters can refuse
    // them. The NUL row passes its length explicitly, or the string would end at the NUL, and its
    // literal is split because "\0" followed by "12" would be read as one octal escape.
    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        { "empty", "" },
        { "one character", "a" },
        { "one digit short", good.substr(1) },
        { "one digit more", good + "0" },
        { "upper case", "0123456789ABCDEF0123456789abcdef0123456789abcdef" },
        { "not hexadecimal", "0123456789abcdeg0123456789abcdef0123456789abcdef" },
        { "a trailing newline", good.substr(1) + "\n" },
        { "a blank inside", "0123456789abcdef 123456789abcdef0123456789abcdef" },
        { "a NUL inside",
            std::string("0123456789abcdef\0"
                        "123456789abcdef0123456789abcdef",
                48) },
    };
    for (const auto& c : refused)
        EXPECT_FALSE(MCPToken::isWellFormed(c.text)) << c.what;
}

TEST(MCPToken, ClientSnippetsCarryTheEndpointAndTheToken)
{
    const std::string endpoint = MCPToken::endpointURL(47821);
    EXPECT_EQ(endpoint, "http://127.0.0.1:47821/mcp");
    EXPECT_EQ(MCPToken::claudeCommand(endpoint, "abc123"),
        "claude mcp add --transport http halvex http://127.0.0.1:47821/mcp --header \"Authorization: Bearer "
        "abc123\"");
    EXPECT_EQ(MCPToken::cursorConfig(endpoint, "abc123"),
        "{\n"
        "  \"mcpServers\": {\n"
        "    \"halvex\": {\n"
        "      \"url\": \"http://127.0.0.1:47821/mcp\",\n"
        "      \"headers\": { \"Authorization\": \"Bearer abc123\" }\n"
        "    }\n"
        "  }\n"
        "}");
}
