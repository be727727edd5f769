#include "SnapshotDemoSource.h"

#include <type_traits>

namespace nui
{

// Defined here so the interface's vtable lives in one object file.
SnapshotDemoSource::~SnapshotDemoSource() = default;

static_assert (std::is_abstract_v<SnapshotDemoSource>);
static_assert (std::has_virtual_destructor_v<SnapshotDemoSource>);

} // namespace nui
