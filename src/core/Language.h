#pragma once

#include "core/MonitorState.h"

#include <QString>

// Every text exists in Chinese and English; the language flag picks one at the moment of use.
inline QString Tr(std::uint8_t language, const char* chinese, const char* english) {
    return QString::fromUtf8(language == 1 ? chinese : english);
}

inline QString Tr(const MonitorState& state, const char* chinese, const char* english) {
    return Tr(state.Language, chinese, english);
}
