// The line's text rules that its own sources share.
#pragma once

#include <string>
#include <vector>

// The user part of a "sip:user@host" address; "" when it has none.
std::string SipAddressUser(const std::string& address);
// Why the template cannot make called addresses ("" when it can).
std::string SipAddressTemplateProblem(const std::string& uriTemplate);
// The codec names of the setting, upper case, in order.
std::vector<std::string> SipCodecList(const std::string& codecs);
