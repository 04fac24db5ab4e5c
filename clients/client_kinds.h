#pragma once
// The two client kinds, rent-seekers and buyers, as kind tables of the
// registers' screens: window names and captions, table, key and
// cross-reference columns, SQL texts, controls with their captions and list
// items, the wishes group, the write plans, messages.
#include "registers/kinds.h"

namespace client {
const registers::BrowseKind &rentSeekerBrowse();
const registers::BrowseKind &buyerBrowse();
const registers::RegistrationKind &rentSeekerRegistration();
const registers::RegistrationKind &buyerRegistration();
const registers::DetailKind &rentSeekerDetail();
const registers::DetailKind &buyerDetail();
const registers::SearchKind &rentSeekerSearch();
const registers::SearchKind &buyerSearch();
}
