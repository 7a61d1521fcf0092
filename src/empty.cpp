// Gives every layer library at least one translation unit, whatever it holds.
namespace {
[[maybe_unused]] int library_anchor = 0;
}
