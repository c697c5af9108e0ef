#include "plugins/AraEditorSearch.h"

AraEditorSearch::AraEditorSearch() = default;
AraEditorSearch::~AraEditorSearch() = default;
