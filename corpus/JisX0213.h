#pragma once
// JIS X 0213 positions to characters, as an Aozora work notes the
// characters outside its text's own code page (第3水準1-84-77): through the
// C library's converter for the EUC form where it has one (glibc), from a
// table made from that converter at build time where it has none.

#include <memory>
#include <string>

class TJisX0213 {
public:
    TJisX0213();
    ~TJisX0213();
    TJisX0213(const TJisX0213 &) = delete;
    TJisX0213 &operator=(const TJisX0213 &) = delete;

    // The character (one or two code points, in UTF-8) at the position, or
    // empty where JIS X 0213 has none.
    std::string Character(int plane, int row, int cell);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
