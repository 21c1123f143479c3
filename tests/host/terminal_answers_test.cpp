// The answers the terminal owes the shell, learnt from the questions in the shell's output.
#include "host/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/printable_bytes.h"

namespace host {
namespace {

using testing::Printable;

struct Case {
  std::string asked;                 // the shell's output
  std::vector<std::string> answers;  // what comes back, in order
  std::vector<bool> owed;            // whether each is taken for an answer
};

TEST(TerminalAnswers, AnswersAreKnownFromTheQuestions) {
  const Case cases[] = {
      // A cursor report has an old Ctrl+F3's bytes: an answer only when one was asked for.
      {"", {"\x1b[1;5R"}, {false}},
      {"\x1b[6n", {"\x1b[1;5R", "\x1b[1;5R"}, {true, false}},
      {"\x1b[?6n", {"\x1b[?24;80;1R"}, {true}},
      {"\x1b[6n\x1b[6n", {"\x1b[3;1R", "\x1b[4;1R"}, {true, true}},
      // Status, window and mode reports, the attributes, the protocol flags, the version.
      {"\x1b[5n\x1b[18t\x1b[14;2t",
       {"\x1b[0n", "\x1b[8;24;80t", "\x1b[4;480;640t"},
       {true, true, true}},
      {"\x1b[c\x1b[>c\x1b[=c",
       {"\x1b[?62;22c", "\x1b[>41;380;0c", "\x1bP!|00000000\x1b\\"},
       {true, true, true}},
      {"\x1b[?u\x1b[?2004$p\x1b[>0q",
       {"\x1b[?1u", "\x1b[?2004;2$y", "\x1bP>|xterm(380)\x1b\\"},
       {true, true, true}},
      // Strings: colours (one answer a question mark), the clipboard, settings, capabilities.
      {"\x1b]11;?\x07\x1b]4;1;?;2;?\x1b\\",
       {"\x1b]11;rgb:0000/0000/0000\x1b\\", "\x1b]4;1;rgb:cd/0/0\x07", "\x1b]4;2;rgb:0/cd/0\x07"},
       {true, true, true}},
      {"\x1b]52;c;?\x07\x1bP$qm\x1b\\\x1bP+q544e;436f\x1b\\",
       {"\x1b]52;c;aGk=\x07", "\x1bP1$r0m\x1b\\", "\x1bP1+r544e=78\x1b\\", "\x1bP0+r436f\x1b\\"},
       {true, true, true, true}},
      // A terminal answers in order and skips what it does not know: the answer to a later
      // question ends the wait for the earlier ones.
      {"\x1b[6n\x1b[c", {"\x1b[?62c", "\x1b[1;5R"}, {true, false}},
      {"\x1b[?u\x1b[c", {"\x1b[?62c", "\x1b[?1u"}, {true, false}},
      // No question: a colour being set, a cursor moved, a mode set, a title, text with '?'.
      {"\x1b]11;#000000\x07\x1b[6;1H\x1b[?2004h\x1b]2;6n?\x07 6n c ?u",
       {"\x1b[1;5R", "\x1b]11;rgb:0/0/0\x07", "\x1b[?62c", "\x1b[?1u"},
       {false, false, false, false}},
      // Keys are never answers, whatever was asked.
      {"\x1b[6n\x1b[c\x1b[?u\x1b[5n",
       {"\x1b\x07", "\x1b[103;7u", "\x1b[A", "a", "\x1b[1;5P"},
       {false, false, false, false, false}},
      // A question cancelled or broken off is none.
      {"\x1b[6\x18n\x1b[6\x1b[c", {"\x1b[1;5R"}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.asked));
    TerminalAnswers answers;
    answers.OnShellOutput(c.asked, 0);
    std::vector<bool> owed;
    for (const std::string& a : c.answers) owed.push_back(answers.TakeAnswer(a, 10));
    EXPECT_EQ(owed, c.owed);
  }
}

TEST(TerminalAnswers, QuestionsSplitAnywhere) {
  const std::string asked = "ab\x1b[6n\x1b]10;?\x1b\\\x1bP+q544e\x1b\\\x1b[>c";
  for (size_t cut = 0; cut <= asked.size(); ++cut) {
    SCOPED_TRACE(cut);
    TerminalAnswers answers;
    answers.OnShellOutput(asked.substr(0, cut), 0);
    answers.OnShellOutput(asked.substr(cut), 0);
    EXPECT_EQ(answers.Waiting(0), 4u);
    EXPECT_EQ(answers.Owed(TerminalAnswers::Kind::kCursorPosition, 0), 1u);
    EXPECT_EQ(answers.Owed(TerminalAnswers::Kind::kStatus, 0), 0u);
    EXPECT_TRUE(answers.TakeAnswer("\x1b[>1;2c", 1));
    EXPECT_EQ(answers.Waiting(1), 0u);
  }
}

TEST(TerminalAnswers, UnansweredQuestionsAreForgotten) {
  TerminalAnswers answers;
  answers.OnShellOutput("\x1b[6n", 1000);
  answers.OnShellOutput("\x1b[6n", 3000);
  EXPECT_EQ(answers.Waiting(1000 + TerminalAnswers::kAnswerWaitMs - 1), 2u);
  EXPECT_EQ(answers.Waiting(1000 + TerminalAnswers::kAnswerWaitMs), 1u);
  EXPECT_TRUE(answers.TakeAnswer("\x1b[1;5R", 1000 + TerminalAnswers::kAnswerWaitMs));
  EXPECT_FALSE(answers.TakeAnswer("\x1b[1;5R", 1000 + TerminalAnswers::kAnswerWaitMs))
      << "after the answer to the second, Ctrl+F3 is a key again";

  // A shell that asks without end keeps a bounded list.
  const std::string many(100000, 'x');
  std::string flood;
  for (int i = 0; i < 10000; ++i) flood += "\x1b[6n";
  answers.OnShellOutput(flood, 9000);
  EXPECT_EQ(answers.Waiting(9000), TerminalAnswers::kMostWaiting);
  TerminalAnswers fresh;
  fresh.OnShellOutput("\x1b]11;" + many + ";?\x07", 0);  // too long for a question
  EXPECT_EQ(fresh.Waiting(0), 0u);
}

}  // namespace
}  // namespace host
