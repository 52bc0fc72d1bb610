// The operation journal: documents and their items from operation-log bytes.
#include "EditorFixture.h"
#include "JournalFixture.h"
#include "fOperLog.h"

using namespace journal_test;

namespace {} // namespace
