// Any boundary cells the host may send: FromBoundary converts them or fails with its message,
// never reads outside what the cells point to, and a tree it builds crosses back with ToBoundary
// and converts again to an equal tree. The input bytes describe the cells: a kind byte, then its
// payload (cell_reader.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "binding/binding_property.h"
#include "binding/heap.h"
#include "fuzz/cell_reader.h"
#include "fuzz/same_value.h"

using Varn::Fuzz::CellReader;
using Varn::Fuzz::Same;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CellReader reader(data, size);
  PluginBoundaryResult result{};
  reader.Fill(result.value, 6);
  Varn::BindingProperty target;
  const bool converted = Varn::BindingProperty::FromBoundary(result, target, result.value, "f");
  if (converted == (result.failed != 0)) std::abort();
  if (converted != (result.errorText == nullptr)) std::abort();
  // A failure has already released the cells.
  if (!converted && result.value.kind != PLUGIN_CELL_EMPTY) std::abort();
  Varn::BindingProperty::ReleaseBoundary(result.value);
  Varn::HeapFree(result.errorText);
  if (!converted) return 0;

  PluginBoundaryResult back{};
  Varn::BindingProperty::ToBoundary(target, nullptr, back.value);
  Varn::BindingProperty again;
  if (!Varn::BindingProperty::FromBoundary(back, again, back.value, "f")) std::abort();
  Varn::BindingProperty::ReleaseBoundary(back.value);
  if (!Same(again, target)) std::abort();
  return 0;
}
