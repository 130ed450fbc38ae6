#include "base/markdown.h"

#include <gtest/gtest.h>

namespace quarvel::base {
namespace {

TEST(Markdown, TextEscapesEveryAsciiPunctuation) {
  EXPECT_EQ(MarkdownText("![x](http://e/x.png)"), R"(\!\[x\]\(http\:\/\/e\/x\.png\))");
  EXPECT_EQ(MarkdownText("<b>&amp; *a* _b_ `c` #1 ~d~ |e| {f} \"g\" 'h' \\"),
            R"(\<b\>\&amp\; \*a\* \_b\_ \`c\` \#1 \~d\~ \|e\| \{f\} \"g\" \'h\' \\)");
  EXPECT_EQ(MarkdownText("Ley ñandú 😀 12"), "Ley ñandú 😀 12");  // letters, digits, non-ASCII as they are
  // Nothing opens a list, a quote or a heading at the start of a line.
  EXPECT_EQ(MarkdownText("- a\n+ b\n= c\n12. d\n3) e\n> f\n# g"), "\\- a\n\\+ b\n\\= c\n12\\. d\n3\\) e\n\\> f\n\\# g");
}

TEST(Markdown, CodeSpanHoldsAnyText) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"mx/a", "`mx/a`"},
      {"a`b", "``a`b``"},
      {"``x", "``` ``x ```"},  // a backtick at the edge needs a blank before the fence
      {" n", "`  n `"},        // one blank each side is taken back off
      {" n ", "`  n  `"},
      {"  ", "`  `"},           // all blanks: nothing is taken off
      {"", "` `"},
      {"a\n\n![x](y)\r\n", "` a  ![x](y)   `"},  // no line break can end the paragraph
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownCode(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quarvel::base
