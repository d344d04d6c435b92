// Screen files read in pieces through a bounded buffer: the lines they make,
// clear codes kept whole across refills, a huge one-line file never held
// whole, and the SAUCE record and its comments found at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/TestData.h"
#include "link/ScreenFileReader.h"

namespace torvex {
namespace {

/// A file made in memory, or a pattern repeated to any size and never
/// stored whole; it tells the largest read it was asked for.
class MadeFile : public FileHandle {
 public:
  /// The file is Pattern repeated to Size bytes.
  MadeFile(std::string Pattern, std::int64_t Size) : Data(std::move(Pattern)), Total(Size) {}
  explicit MadeFile(std::string Bytes) : Data(std::move(Bytes)), Total(static_cast<std::int64_t>(Data.size())) {}

  int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
    LargestRead = std::max(LargestRead, Size);
    Got = static_cast<std::size_t>(std::clamp<std::int64_t>(Total - At, 0, static_cast<std::int64_t>(Size)));
    char* Out = static_cast<char*>(Buffer);
    for (std::size_t Done = 0; Done < Got;) {
      const std::size_t From = static_cast<std::size_t>(At % static_cast<std::int64_t>(Data.size()));
      const std::size_t N = std::min(Got - Done, Data.size() - From);
      std::memcpy(Out + Done, Data.data() + From, N);
      Done += N;
      At += static_cast<std::int64_t>(N);
    }
    return 0;
  }
  int Write(const void*, std::size_t) override { return 5; }
  int Seek(std::int64_t Offset) override {
    At = Offset;
    return 0;
  }
  int Size(std::int64_t& Out) override {
    Out = Total;
    return 0;
  }
  int Sync() override { return 0; }
  int Close() override { return 0; }

  std::size_t LargestRead = 0;

 private:
  std::string Data;
  std::int64_t Total, At = 0;
};

struct Read {
  std::vector<std::string> Lines;
  bool PiecesFit = true;     // no piece longer than the buffer
  bool ClearsWhole = true;   // every ESC "[2J" of a line within one piece
  bool StartsRight = true;   // LineStart exactly on each line's first piece
};

Read ReadAll(const std::string& Bytes, std::size_t BufferSize, std::int64_t Limit = -1) {
  MadeFile File(Bytes);
  ScreenFileReader R(File, Limit, BufferSize);
  Read Out;
  bool InLine = false;
  std::string Line;
  std::vector<std::size_t> Cuts;  // where pieces of the line meet
  for (int Guard = 0; Guard < 100000; ++Guard) {
    ScreenFileReader::Piece P;
    EXPECT_EQ(R.Next(P), 0);
    if (P.EndOfFile) {
      EXPECT_FALSE(InLine) << "a line was left open";
      return Out;
    }
    if (P.LineStart == InLine) Out.StartsRight = false;
    if (P.Bytes.size() > BufferSize) Out.PiecesFit = false;
    Line.append(P.Bytes);
    InLine = !P.LineEnd;
    if (InLine) Cuts.push_back(Line.size());
    if (P.LineEnd) {
      for (std::size_t At = 0; (At = Line.find("\x1b[2", At)) != std::string::npos; ++At) {
        if (At + 3 >= Line.size() || (Line[At + 3] != 'J' && Line[At + 3] != 'j')) continue;
        for (std::size_t C : Cuts)
          if (C > At && C < At + 4) Out.ClearsWhole = false;
      }
      Out.Lines.push_back(Line);
      Line.clear();
      Cuts.clear();
    }
  }
  ADD_FAILURE() << "no end";
  return Out;
}

using V = std::vector<std::string>;

TEST(ScreenFileReaderTest, LinesOfAnyLengthAtEveryBufferSize) {
  std::string Long(5000, 'x');
  Long.replace(1000, 4, "\x1b[2J");
  Long.replace(4094, 4, "\x1b[2j");  // across the end of a 4096-byte buffer
  std::string Codes;
  while (Codes.size() < 20000) Codes += "\x1b[1;33m#\x1b[5C\x1b[A";
  struct Case { const char* Name; std::string Bytes; V Want; };
  const Case Cases[] = {
      {"empty", "", V{}},
      {"CR LF and CR alone", "ab\r\ncd\ref\r", V{"ab", "cd", "ef"}},
      {"last line without an end", "ab\r\ncd", V{"ab", "cd"}},
      {"empty lines", "\r\n\r\r\n", V{"", "", ""}},
      {"LF alone is a byte of the line", "ab\ncd\n", V{"ab\ncd\n"}},
      {"LF CR: the LF is the line's", "ab\n\rcd", V{"ab\n", "cd"}},
      {"Ctrl-Z ends the file", "ab\r\n\x1a" "cd\r\n", V{"ab"}},
      {"Ctrl-Z ends a line it cuts", "ab\x1a" "cd", V{"ab"}},
      {"Ctrl-Z first", "\x1a" "ab\r\n", V{}},
      {"ESC at the very end", "ab\x1b", V{"ab\x1b"}},
      {"ESC and part of a code at the end", "ab\x1b[2", V{"ab\x1b[2"}},
      {"ESCs back to back", "\x1b\x1b\x1b\x1b\x1b[2J\r\n", V{"\x1b\x1b\x1b\x1b\x1b[2J"}},
      {"5000 characters with clear codes", Long + "\r\nend\r\n", V{Long, "end"}},
      {"20 KB of cursor codes, one line", Codes, V{Codes}},
  };
  for (const Case& C : Cases) {
    for (std::size_t Size : {8, 9, 10, 11, 13, 64, 4096}) {
      SCOPED_TRACE(std::string(C.Name) + ", buffer " + std::to_string(Size));
      const Read R = ReadAll(C.Bytes, Size);
      EXPECT_EQ(R.Lines, C.Want);
      EXPECT_TRUE(R.PiecesFit);
      EXPECT_TRUE(R.ClearsWhole);
      EXPECT_TRUE(R.StartsRight);
    }
  }
}

// The same files read in runs: what goes out (each run's bytes, then its
// tail) is the lines with CR LF after each; no run is longer than the
// buffer; every clear code stands whole in one run; LineStart and LineEnd
// are where the lines begin and end.
struct RunsRead {
  std::string Out;
  bool Fit = true, ClearsWhole = true, Marks = true;
};

RunsRead ReadRuns(const std::string& Bytes, std::size_t BufferSize, std::int64_t Limit = -1) {
  MadeFile File(Bytes);
  ScreenFileReader R(File, Limit, BufferSize);
  RunsRead Out;
  bool InLine = false;
  for (int Guard = 0; Guard < 100000; ++Guard) {
    ScreenFileReader::Run Run;
    EXPECT_EQ(R.NextRun(Run), 0);
    if (Run.EndOfFile) {
      EXPECT_FALSE(InLine) << "a line was left open";
      return Out;
    }
    if (Run.Bytes.size() > BufferSize) Out.Fit = false;
    if (Run.LineStart == InLine && !Run.Bytes.empty()) Out.Marks = false;
    const std::string_view B = Run.Bytes;
    for (std::size_t At = 0; (At = B.find('\x1b', At)) != std::string_view::npos; ++At) {
      // An ESC at a run's end with "[2" and J or j after it in the next run.
      const std::size_t Left = B.size() - At;
      if (Left < 4 && Out.Out.size() + B.size() < Bytes.size()) {
        const std::string_view Rest = std::string_view(Bytes).substr(Out.Out.size() + At, 4);
        if (Rest.size() == 4 && Rest.substr(0, 3) == "\x1b[2" && (Rest[3] == 'J' || Rest[3] == 'j')) Out.ClearsWhole = false;
      }
    }
    Out.Out.append(Run.Bytes);
    Out.Out.append(Run.Tail);
    const bool EndsInCrLf = Out.Out.size() >= 2 && Out.Out.compare(Out.Out.size() - 2, 2, "\r\n") == 0;
    if (Run.LineEnd && !EndsInCrLf) Out.Marks = false;
    InLine = !Run.LineEnd && !(Run.Tail.empty() && EndsInCrLf && Run.Bytes.size() >= 2);
  }
  ADD_FAILURE() << "no end";
  return Out;
}

TEST(ScreenFileReaderTest, RunsOfManyLinesGoOutAsTheLinesDo) {
  std::string Long(5000, 'x');
  Long.replace(1000, 4, "\x1b[2J");
  Long.replace(4094, 4, "\x1b[2j");
  std::string Codes;
  while (Codes.size() < 20000) Codes += "\x1b[1;33m#\x1b[5C\x1b[A\r\n";
  const std::string Files[] = {
      "", "ab\r\ncd\ref\r", "ab\r\ncd", "\r\n\r\r\n", "ab\ncd\n", "ab\n\rcd", std::string("ab\r\n\x1a") + "cd\r\n",
      std::string("ab\x1a") + "cd", std::string("\x1a") + "ab\r\n", "ab\x1b", "ab\x1b[2", "\x1b\x1b\x1b\x1b\x1b[2J\r\n", Long + "\r\nend\r\n", Codes, "a\r\r\nb\r",
      "\r", "\r\n", "x\r\x1a", testdata::Read("ansi/b7-information.ans"), testdata::Read("ansi/ELM.ANS"),
  };
  for (const std::string& F : Files) {
    // What the line reader makes of it, each line given CR LF.
    std::string Want;
    for (const std::string& L : ReadAll(F, 4096).Lines) Want += L + "\r\n";
    for (std::size_t Size : {8, 9, 10, 11, 13, 64, 4096, 65536}) {
      SCOPED_TRACE(::testing::PrintToString(F.substr(0, 40)) + ", buffer " + std::to_string(Size));
      const RunsRead R = ReadRuns(F, Size);
      EXPECT_EQ(R.Out, Want);
      EXPECT_TRUE(R.Fit);
      EXPECT_TRUE(R.ClearsWhole);
      EXPECT_TRUE(R.Marks);
    }
  }
  // The limit (a SAUCE record left out) ends the runs too.
  EXPECT_EQ(ReadRuns("ab\r\ncdSAUCE", 8, 6).Out, "ab\r\ncd\r\n");
}

TEST(ScreenFileReaderTest, ALineEndAcrossARefill) {
  // The CR the last byte of one buffer, its LF the first of the next.
  for (std::size_t Size : {8, 9, 10}) {
    SCOPED_TRACE(Size);
    std::string Bytes(Size - 1, 'a');
    EXPECT_EQ(ReadAll(Bytes + "\r\nb\r\n", Size).Lines, (V{Bytes, "b"}));
  }
}

TEST(ScreenFileReaderTest, TheEdgesOfTheBuffer) {
  for (std::size_t Size : {8, 9, 64, 4096}) {
    // A clear code whose ESC is one of the first buffer's last four bytes
    // comes whole in one piece.
    for (std::size_t Back : {1, 2, 3, 4}) {
      SCOPED_TRACE("buffer " + std::to_string(Size) + ", ESC " + std::to_string(Back) + " from its end");
      const std::string Line = std::string(Size - Back, 'x') + "\x1b[2J";
      const Read R = ReadAll(Line + "\r\n", Size);
      EXPECT_EQ(R.Lines, V{Line});
      EXPECT_TRUE(R.ClearsWhole);
    }
    // A line longer than the buffer, cut by a Ctrl-Z that is the first
    // byte after the refill: the line still ends, and so does the file.
    SCOPED_TRACE("buffer " + std::to_string(Size) + ", Ctrl-Z first after a refill");
    const std::string Long(Size, 'x');
    const Read R = ReadAll(Long + "\x1a" + "more\r\n", Size);
    EXPECT_EQ(R.Lines, V{Long});
    EXPECT_TRUE(R.StartsRight);
  }
}

TEST(ScreenFileReaderTest, TheLimitEndsTheFile) {
  EXPECT_EQ(ReadAll("ab\r\ncdSAUCE", 8, 6).Lines, (V{"ab", "cd"}));
  EXPECT_EQ(ReadAll("ab\r\ncd", 8, 0).Lines, V{});
}

TEST(ScreenFileReaderTest, AHugeOneLineFileGoesThroughTheBuffer) {
  // 200 MB without a line end, never held whole: every read asks for at
  // most the buffer, every piece fits it, and all of it arrives.
  const std::int64_t Size = 200LL << 20;
  MadeFile File("abcdefghijklmnopqrstuvwxyz\x1b[1;31m\x1b[2", Size);
  ScreenFileReader R(File);
  std::int64_t Total = 0, Lines = 0, Starts = 0;
  std::size_t Biggest = 0;
  for (;;) {
    ScreenFileReader::Piece P;
    ASSERT_EQ(R.Next(P), 0);
    if (P.EndOfFile) break;
    Total += static_cast<std::int64_t>(P.Bytes.size());
    Biggest = std::max(Biggest, P.Bytes.size());
    Lines += P.LineEnd;
    Starts += P.LineStart;
  }
  EXPECT_EQ(Total, Size);
  EXPECT_EQ(Lines, 1);
  EXPECT_EQ(Starts, 1);
  EXPECT_LE(Biggest, 4096u);
  EXPECT_LE(File.LargestRead, 4096u);
}

// A SAUCE record: "SAUCE00", the rest blank, byte 104 the comment count.
std::string Sauce(int Comments) {
  std::string R = "SAUCE00" + std::string(121, ' ');
  R[104] = static_cast<char>(Comments);
  return R;
}
std::string Comments(int Lines) { return "COMNT" + std::string(64u * static_cast<unsigned>(Lines), 'c'); }

TEST(ScreenFileReaderTest, PictureLengthLeavesOutTheSauceRecordAndItsComments) {
  const std::string Art = "art\r\n";
  struct Case { const char* Name; std::string File; std::size_t Want; };
  const Case Cases[] = {
      {"no record", Art, Art.size()},
      {"a record", Art + Sauce(0), Art.size()},
      {"a record behind a Ctrl-Z", Art + "\x1a" + Sauce(0), Art.size() + 1},
      {"a record and two comment lines", Art + Comments(2) + Sauce(2), Art.size()},
      {"comments behind a Ctrl-Z", Art + "\x1a" + Comments(1) + Sauce(1), Art.size() + 1},
      {"a count but no comment block", std::string(300, 'x') + Sauce(3), 300},
      {"a count larger than the file", Art + Sauce(200), Art.size()},
      {"only a record", Sauce(0), 0},
      {"a record not at the end is art", Art + Sauce(0) + "more", Art.size() + 128 + 4},
      {"SAUCE of another version is art", Art + "SAUCE01" + std::string(121, ' '), Art.size() + 128},
      {"shorter than a record", "SAUCE00", 7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    MadeFile File(C.File);
    std::int64_t Length = -1;
    EXPECT_EQ(PictureLength(File, static_cast<std::int64_t>(C.File.size()), Length), 0);
    EXPECT_EQ(Length, static_cast<std::int64_t>(C.Want));
  }
}

// A record with its fields at their offsets.
std::string Record(std::string_view Title, std::string_view Author, std::string_view Group, int DataType,
                   int FileType, int Width, int Height, int Flags) {
  std::string R = "SAUCE00" + std::string(121, '\0');
  const auto Put = [&R](std::size_t At, std::size_t Size, std::string_view Text) {
    std::string Field(Text);
    Field.resize(Size, ' ');
    R.replace(At, Size, Field);
  };
  Put(7, 35, Title);
  Put(42, 20, Author);
  Put(62, 20, Group);
  R[94] = static_cast<char>(DataType);
  R[95] = static_cast<char>(FileType);
  R[96] = static_cast<char>(Width & 0xFF), R[97] = static_cast<char>(Width >> 8);
  R[98] = static_cast<char>(Height & 0xFF), R[99] = static_cast<char>(Height >> 8);
  R[105] = static_cast<char>(Flags);
  return R;
}

std::string LastRecord(const std::string& File) { return File.substr(File.size() - SauceRecord::Size); }

TEST(ScreenFileReaderTest, TheSauceRecordSaysWhatTheArtIs) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Present;
    std::string Title, Author, Group;
    int Width, Height;
    bool Ice;
  };
  const Case Cases[] = {
      // Real records: iCE with an 8-pixel font and the aspect bit (13h),
      // 12h without iCE, an ANSImation, and one whose texts are all blank.
      {"bs-ansilove", LastRecord(testdata::Read("ansi/bs-ansilove.ans")), true, "ansilove", "burps", "fuel", 80, 23, true},
      {"cl-al05", LastRecord(testdata::Read("ansi/cl-al05.ans")), true, "Ansilove - September 207", "Cleaner", "Fuel",
       80, 25, false},
      {"rad-PIRANHA", LastRecord(testdata::Read("ansi/rad-PIRANHA.ANS")), true, "Piranha (ANSImation)", "RaD Man",
       "ACiD Productions", 80, 24, false},
      {"enigma-WELCOME2", LastRecord(testdata::Read("ansi/enigma-WELCOME2.ANS")), true, "", "", "", 80, 20, true},
      {"a NUL ends a text, whatever follows it", Record(std::string("Dusk\0\x1b[2Jjunk", 13), "Kes", "", 1, 1, 80, 25, 0), true,
       "Dusk", "Kes", "", 80, 25, false},
      {"an ANSiMation with the flag", Record("t", "a", "g", 1, 2, 80, 25, 1), true, "t", "a", "g", 80, 25, true},
      {"ASCII with the flag", Record("t", "a", "g", 1, 0, 80, 50, 1), true, "t", "a", "g", 80, 50, true},
      {"PCBoard: TFlags are no ANSiFlags", Record("t", "a", "g", 1, 4, 80, 25, 1), true, "t", "a", "g", 80, 25, false},
      {"RIP: pixels, no flags", Record("t", "a", "g", 1, 3, 640, 350, 1), true, "t", "a", "g", 0, 0, false},
      {"binary text is not a character file", Record("t", "a", "g", 5, 40, 0, 0, 1), true, "t", "a", "g", 0, 0, false},
      {"another version", "SAUCE01" + Record("t", "a", "g", 1, 1, 80, 25, 1).substr(7), false, "", "", "", 0, 0, false},
      {"too short", "SAUCE00", false, "", "", "", 0, 0, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const SauceRecord R = ParseSauce(C.Bytes);
    EXPECT_EQ(R.Present, C.Present);
    EXPECT_EQ(R.Title, C.Title);
    EXPECT_EQ(R.Author, C.Author);
    EXPECT_EQ(R.Group, C.Group);
    EXPECT_EQ(R.Width(), C.Width);
    EXPECT_EQ(R.Height(), C.Height);
    EXPECT_EQ(R.IceColors(), C.Ice);
  }
  // PictureLength hands the record over with the length.
  const std::string File = "art\r\n\x1a" + Comments(1) + Record("t", "a", "g", 1, 1, 80, 25, 1).replace(104, 1, 1, '\1');
  MadeFile F(File);
  std::int64_t Length = -1;
  SauceRecord R;
  EXPECT_EQ(PictureLength(F, static_cast<std::int64_t>(File.size()), Length, &R), 0);
  EXPECT_EQ(Length, 6);
  EXPECT_TRUE(R.Present && R.IceColors() && R.Comments == 1);
}

}  // namespace
}  // namespace torvex
