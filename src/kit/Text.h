// Fixed-capacity texts: the kit's "text n". Assigning a longer value keeps
// the first n characters; several behaviours depend on that cut (node texts
// of 2, names of 35, status texts of 78, paths of 45). Characters are 8-bit
// code page 437 bytes; nothing here converts encodings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvex {

template <std::size_t N>
class Text {
  static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");

 public:
  Text() = default;
  Text(std::string_view S) { Assign(S); }
  Text(const char* S) { Assign(std::string_view(S)); }
  Text(const std::string& S) { Assign(std::string_view(S)); }
  template <std::size_t M>
  Text(const Text<M>& Other) { Assign(Other.View()); }

  Text& operator=(std::string_view S) { Assign(S); return *this; }
  Text& operator=(const char* S) { Assign(std::string_view(S)); return *this; }
  Text& operator=(const std::string& S) { Assign(std::string_view(S)); return *this; }
  template <std::size_t M>
  Text& operator=(const Text<M>& Other) { Assign(Other.View()); return *this; }

  /// Appends as much of S as still fits.
  Text& operator+=(std::string_view S) {
    std::size_t Room = N - Len;
    std::size_t Take = S.size() < Room ? S.size() : Room;
    for (std::size_t I = 0; I < Take; ++I) Data[Len + I] = S[I];
    Len = static_cast<std::uint8_t>(Len + Take);
    return *this;
  }
  Text& operator+=(char C) { return *this += std::string_view(&C, 1); }

  std::string_view View() const { return std::string_view(Data.data(), Len); }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }
  std::size_t size() const { return Len; }
  bool empty() const { return Len == 0; }
  static constexpr std::size_t Capacity() { return N; }
  char operator[](std::size_t I) const { return Data[I]; }
  char& operator[](std::size_t I) { return Data[I]; }

  friend bool operator==(const Text& A, const Text& B) { return A.View() == B.View(); }
  friend bool operator==(const Text& A, std::string_view B) { return A.View() == B; }
  friend bool operator==(const Text& A, const char* B) { return A.View() == std::string_view(B); }
  friend bool operator==(const Text& A, const std::string& B) { return A.View() == std::string_view(B); }
  friend std::string operator+(const Text& A, std::string_view B) { return A.Str().append(B); }
  friend std::string operator+(std::string_view A, const Text& B) { return std::string(A).append(B.View()); }
  friend std::string operator+(const char* A, const Text& B) { return std::string(A).append(B.View()); }
  friend std::string operator+(const std::string& A, const Text& B) { return std::string(A).append(B.View()); }

 private:
  void Assign(std::string_view S) {
    Len = static_cast<std::uint8_t>(S.size() < N ? S.size() : N);
    for (std::size_t I = 0; I < Len; ++I) Data[I] = S[I];
  }

  std::array<char, N> Data{};
  std::uint8_t Len = 0;
};

using Text255 = Text<255>;

/// The kit's 255-character result rule for plain std::string work: a text
/// operation whose result would be longer keeps its first 255 characters.
inline std::string Cut255(std::string S) {
  if (S.size() > 255) return std::string(S.data(), 255);
  return S;
}

}  // namespace torvex
