/*
 * Feeds each table row through a fresh BoundedLines and checks three results: the complete lines
 * that feed returns, the unfinished rest that finish returns, and the count of dropped lines.
 */
#include "platform/linux/program_output.h"

#include <gtest/gtest.h>

namespace {

// The lines of a stream as they come in pieces; a line over the cap is dropped whole.
TEST(BoundedLines, LinesAsTheyComeAndNoneOverTheCap)
{
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        QList<QByteArray> lines;
        QByteArray left;
        // Counts dropped lines, not pieces: three pieces of nine bytes without a line break are
        // one overflow.
        int overflows;
    } cases[] = {
        { "whole lines", { "one\ntwo\n" }, { "one", "two" }, "", 0 },
        { "a line in pieces", { "on", "e\ntw", "o" }, { "one" }, "two", 0 },
        { "empty lines", { "\n\nx\n" }, { "", "", "x" }, "", 0 },
        { "at the cap", { "12345678\n" }, { "12345678" }, "", 0 },
        { "over the cap at its end", { "1234", "56789\nnext\n" }, { "next" }, "", 1 },
        { "over the cap unfinished", { "123456789" }, {}, "", 1 },
        { "the rest of a long line dropped too", { "123456789", "abc", "def\nok\n" }, { "ok" }, "", 1 },
        { "never a line break", { "123456789", "123456789", "123456789" }, {}, "", 1 },
        { "two long lines", { "123456789\n123456789\nfine" }, {}, "fine", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cap leaves out the line break: "12345678\n" passes with eight bytes, while "1234"
        // and then "56789" add up to nine and are dropped, though neither piece is too long alone.
        BoundedLines stream(8);
        QList<QByteArray> lines;
        for (const QByteArray& piece : c.pieces) {
            lines += stream.feed(piece);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(stream.finish(), c.left);
        EXPECT_EQ(stream.overflows(), c.overflows);
    }
}

} // namespace
