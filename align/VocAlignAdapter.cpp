#include "align/VocAlignAdapter.h"

namespace orvantide::align
{
    VocAlignAdapter::VocAlignAdapter() = default;
    VocAlignAdapter::~VocAlignAdapter() = default;

    void VocAlignAdapter::closeDocumentAndPlugin() {}
}
