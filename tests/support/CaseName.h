// Names parameterised cases after their `name` member.
#pragma once

#include <string>

template <class Info> std::string CaseName(const Info& info) {
    return info.param.name;
}
