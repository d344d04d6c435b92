#include "fakes/MemoryFiles.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "kit/DosError.h"
#include "kit/TextHelpers.h"

namespace torvex::testing {

namespace {

// DOS wildcards, case ignored; a leading dot is matched only by a dot (as
// fnmatch's FNM_PERIOD has it for PosixFiles).
bool Matches(std::string_view Pattern, std::string_view Name, bool AtStart = true) {
  if (Pattern.empty()) return Name.empty();
  if (AtStart && !Name.empty() && Name[0] == '.' && Pattern[0] != '.') return false;
  if (Pattern[0] == '*') {
    for (std::size_t I = 0; I <= Name.size(); ++I)
      if (Matches(Pattern.substr(1), Name.substr(I), false)) return true;
    return false;
  }
  if (Name.empty()) return false;
  if (Pattern[0] != '?' && !EqualNoCase(Pattern.substr(0, 1), Name.substr(0, 1))) return false;
  return Matches(Pattern.substr(1), Name.substr(1), false);
}

void SplitPath(const std::string& Path, std::string& Dir, std::string& Base) {
  auto Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) {
    Dir.clear();
    Base = Path;
    return;
  }
  Dir = Path.substr(0, Slash + 1);
  Base = Path.substr(Slash + 1);
}

std::string Parent(const std::string& Abs) {
  auto Slash = Abs.find_last_of('/');
  return Slash == 0 ? std::string("/") : Abs.substr(0, Slash);
}

std::string Child(const std::string& Dir, std::string_view Name) {
  return (Dir == "/" ? Dir : Dir + "/") + std::string(Name);
}

class MemoryHandle : public FileHandle {
 public:
  /// Commit, for a Create handle: puts the file in its name's place at Close.
  MemoryHandle(std::shared_ptr<std::string> D, bool R, bool W, bool A, int& S,
               std::function<void(std::shared_ptr<std::string>)> C = nullptr)
      : Data(std::move(D)), CanRead(R), CanWrite(W), AtEnd(A), Syncs(S), Commit(std::move(C)) {}
  int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
    Got = 0;
    if (!Open) return IoFileNotOpen;
    if (!CanRead) return DosBadHandle;
    if (Pos >= Data->size()) return 0;
    Got = std::min(Size, Data->size() - Pos);
    std::copy_n(Data->data() + Pos, Got, static_cast<char*>(Buffer));
    Pos += Got;
    return 0;
  }
  int Write(const void* Buffer, std::size_t Size) override {
    if (!Open) return IoFileNotOpen;
    if (!CanWrite) return DosBadHandle;
    if (AtEnd) Pos = Data->size();
    if (Data->size() < Pos + Size) Data->resize(Pos + Size);
    std::copy_n(static_cast<const char*>(Buffer), Size, Data->data() + Pos);
    Pos += Size;
    return 0;
  }
  int Seek(std::int64_t Offset) override {
    if (!Open) return IoFileNotOpen;
    if (Offset < 0) return IoReadError;
    Pos = static_cast<std::size_t>(Offset);
    return 0;
  }
  int Size(std::int64_t& Out) override {
    if (!Open) return IoFileNotOpen;
    Out = static_cast<std::int64_t>(Data->size());
    return 0;
  }
  int Sync() override {
    if (!Open) return IoFileNotOpen;
    ++Syncs;
    return 0;
  }
  int Close() override {
    if (!Open) return IoFileNotOpen;
    Open = false;
    if (Commit) Commit(Data);
    return 0;
  }

 private:
  std::shared_ptr<std::string> Data;
  bool CanRead, CanWrite, AtEnd;
  int& Syncs;
  std::function<void(std::shared_ptr<std::string>)> Commit;
  bool Open = true;
  std::size_t Pos = 0;
};

}  // namespace

MemoryFiles::MemoryFiles() {
  Nodes["/"].Directory = true;
  MakeDir(Cwd);
}

std::string MemoryFiles::Absolute(std::string_view Name) const {
  std::string In = !Name.empty() && Name[0] == '/' ? std::string(Name) : Cwd + "/" + std::string(Name);
  std::vector<std::string> Parts;
  std::size_t Pos = 0;
  while (Pos <= In.size()) {
    std::size_t Next = In.find('/', Pos);
    if (Next == std::string::npos) Next = In.size();
    std::string Part = In.substr(Pos, Next - Pos);
    if (Part == "..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    Pos = Next + 1;
  }
  std::string Out;
  for (const std::string& P : Parts) Out += "/" + P;
  return Out.empty() ? "/" : Out;
}

const MemoryFiles::Node* MemoryFiles::Find(const std::string& Abs) const {
  auto It = Nodes.find(Abs);
  return It == Nodes.end() ? nullptr : &It->second;
}

std::string MemoryFiles::ResolveName(std::string_view Name) const {
  std::string In(Name);
  auto Exists = [this](const std::string& P) { return Find(Absolute(P)) != nullptr; };
  if (In.empty() || Exists(In)) return In;
  std::string Out;
  std::size_t Pos = 0;
  if (In[0] == '/') {
    Out = "/";
    Pos = 1;
  }
  while (Pos <= In.size()) {
    std::size_t Next = In.find('/', Pos);
    std::string Part = In.substr(Pos, Next == std::string::npos ? std::string::npos : Next - Pos);
    if (!Part.empty()) {
      std::string Try = Out + Part;
      if (!Exists(Try) && Part != "." && Part != "..") {
        // The exact spelling first, then the first other match in name order.
        const std::string Dir = Absolute(Out.empty() ? "." : Out);
        const Node* D = Find(Dir);
        if (D && D->Directory) {
          for (const auto& [Abs, N] : Nodes) {
            if (Abs == Dir || Parent(Abs) != Dir) continue;
            const std::string Base = Abs.substr(Abs.find_last_of('/') + 1);
            if (EqualNoCase(Base, Part)) {
              Try = Out + Base;
              break;
            }
          }
        }
      }
      Out = Try;
    }
    if (Next == std::string::npos) break;
    Out += '/';
    Pos = Next + 1;
  }
  return Out;
}

int MemoryFiles::MissingError(const std::string& Abs, int Missing) const {
  const Node* D = Find(Parent(Abs));
  return D && D->Directory ? Missing : DosPathNotFound;
}

int MemoryFiles::Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) {
  Out.reset();
  if (Name.empty()) return DosFileNotFound;
  const std::string Abs = Absolute(ResolveName(Name));
  auto It = Nodes.find(Abs);
  const bool Makes = Mode == OpenMode::Create || Mode == OpenMode::CreateNew;
  if (It == Nodes.end()) {
    if (!Makes) return MissingError(Abs, DosFileNotFound);
    if (MissingError(Abs, 0) != 0) return DosPathNotFound;
  } else if (Mode == OpenMode::CreateNew) {
    return DosFileExists;  // as O_EXCL: a directory or a file, whatever it is
  } else if (It->second.Directory || (It->second.ReadOnly && Mode != OpenMode::Read)) {
    return DosAccessDenied;  // DOS cannot open a directory as a file, nor a read-only one for writing
  }
  if (Mode == OpenMode::Create) {
    // As on disk: a new file beside the name, in its place at Close.
    Out = std::make_unique<MemoryHandle>(std::make_shared<std::string>(), true, true, false, Syncs,
                                         [this, Abs](std::shared_ptr<std::string> Data) {
                                           Node& N = Nodes[Abs];
                                           N.Directory = false;
                                           N.Data = std::move(Data);
                                         });
    return 0;
  }
  if (Mode == OpenMode::CreateNew) {
    // There at once, empty, and written at its end.
    Node& N = Nodes[Abs];
    Out = std::make_unique<MemoryHandle>(N.Data, false, true, true, Syncs);
    return 0;
  }
  const bool Reads = Mode != OpenMode::Append, Writes = Mode != OpenMode::Read;
  Out = std::make_unique<MemoryHandle>(It->second.Data, Reads, Writes, Mode == OpenMode::Append, Syncs);
  return 0;
}

int MemoryFiles::Rename(std::string_view From, std::string_view To) {
  const std::string F = Absolute(ResolveName(From)), T = Absolute(ResolveName(To));
  auto It = Nodes.find(F);
  if (It == Nodes.end()) return MissingError(F, DosFileNotFound);
  if (MissingError(T, 0) != 0) return DosFileNotFound;
  if (F == T) return 0;
  if (const Node* Target = Find(T); Target && Target->Directory) return DosAccessDenied;
  if (!It->second.Directory) {
    Node Moved = It->second;
    Nodes.erase(It);
    Nodes[T] = Moved;
    return 0;
  }
  // A directory takes everything in it along.
  std::map<std::string, Node> Kept;
  for (auto& [Abs, N] : Nodes) {
    if (Abs == F || Abs.rfind(F + "/", 0) == 0) Kept[T + Abs.substr(F.size())] = N;
    else Kept[Abs] = N;
  }
  Nodes = std::move(Kept);
  return 0;
}

int MemoryFiles::Remove(std::string_view Name) {
  const std::string Abs = Absolute(ResolveName(Name));
  auto It = Nodes.find(Abs);
  if (It == Nodes.end()) return MissingError(Abs, DosFileNotFound);
  if (It->second.Directory) return DosAccessDenied;
  Nodes.erase(It);
  return 0;
}

int MemoryFiles::FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) {
  std::string Dir, Pattern;
  SplitPath(ResolveName(Name), Dir, Pattern);
  if (Pattern.empty()) return DosNoMoreFiles;
  const std::string AbsDir = Absolute(Dir.empty() ? "." : Dir);
  const Node* D = Find(AbsDir);
  if (!D) return DosPathNotFound;
  if (!D->Directory) return DosAccessDenied;
  std::vector<std::string> Names;
  for (const auto& [Abs, N] : Nodes) {
    if (Abs == AbsDir || Parent(Abs) != AbsDir) continue;
    const std::string Base = Abs.substr(Abs.find_last_of('/') + 1);
    if (Matches(Pattern, Base)) Names.push_back(Base);
  }
  // The exact spelling wins over other spellings, as the lookup elsewhere does.
  auto Exact = std::find(Names.begin(), Names.end(), Pattern);
  if (Exact != Names.end()) std::rotate(Names.begin(), Exact, Exact + 1);
  for (const std::string& Base : Names) {
    const Node& N = *Find(Child(AbsDir, Base));
    std::uint8_t Attr = N.Directory ? AttrDirectory : AttrArchive;
    if (Base[0] == '.') Attr |= AttrHidden;
    if (N.ReadOnly) Attr |= AttrReadOnly;
    if ((Attr & (AttrHidden | AttrSystem | AttrDirectory) & ~Mask) != 0) continue;
    Out.Name = Base;
    Out.Size = N.Directory ? 0 : static_cast<std::int64_t>(N.Data->size());
    Out.Attr = Attr;
    return 0;
  }
  return DosNoMoreFiles;
}

int MemoryFiles::GetCurrentDir(std::string& Out) {
  Out = Cwd;
  return 0;
}

int MemoryFiles::ChangeDir(std::string_view Path) {
  const std::string Abs = Absolute(ResolveName(Path));
  const Node* D = Find(Abs);
  if (!D || !D->Directory) return DosPathNotFound;
  Cwd = Abs;
  return 0;
}

std::string MemoryFiles::Resolve(std::string_view Name) { return ResolveName(Name); }

void MemoryFiles::Put(std::string_view Name, std::string_view Bytes) {
  const std::string Abs = Absolute(Name);
  MakeDir(Parent(Abs));
  Node& N = Nodes[Abs];
  N.Directory = false;
  N.Data = std::make_shared<std::string>(Bytes);
}

void MemoryFiles::MakeDir(std::string_view Name) {
  const std::string Abs = Absolute(Name);
  for (std::size_t Slash = Abs.find('/', 1); Slash != std::string::npos; Slash = Abs.find('/', Slash + 1))
    Nodes[Abs.substr(0, Slash)].Directory = true;
  Nodes[Abs].Directory = true;
}

void MemoryFiles::SetReadOnly(std::string_view Name, bool ReadOnly) {
  auto It = Nodes.find(Absolute(Name));
  if (It != Nodes.end()) It->second.ReadOnly = ReadOnly;
}

std::string MemoryFiles::Get(std::string_view Name) const {
  const Node* N = Find(Absolute(Name));
  return N && !N->Directory ? *N->Data : std::string();
}

bool MemoryFiles::Has(std::string_view Name) const { return Find(Absolute(Name)) != nullptr; }

}  // namespace torvex::testing
