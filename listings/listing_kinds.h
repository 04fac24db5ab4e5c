#pragma once
// The two listing kinds, rental and sale, as kind tables of the registers'
// screens: window names and captions, table, key and cross-reference
// columns, SQL texts, controls with their captions and list items, the write
// plans, messages.
#include "registers/kinds.h"

namespace listing {
const registers::BrowseKind &rentalBrowse();
const registers::BrowseKind &saleBrowse();
const registers::RegistrationKind &rentalRegistration();
const registers::RegistrationKind &saleRegistration();
const registers::DetailKind &rentalDetail();
const registers::DetailKind &saleDetail();
const registers::SearchKind &rentalSearch();
const registers::SearchKind &saleSearch();
}
