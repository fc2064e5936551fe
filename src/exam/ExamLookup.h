// The lookup address marker, what counts as a lookup address, and the texts the lookup
// shows.
#pragma once

#include <string>

inline constexpr const char* kExamLookupURLMarker = "login/exam";

inline constexpr const char* kMessageNetworkFailure = "提示：网络连接故障，或远程服务器没有应答";
inline constexpr const char* kMessageExamNotFound =
    "提示：考试口令有误，找不到对应的考试信息，请重新输入";
inline constexpr const char* kMessageReplyUnreadable = "提示：考试信息无法识别，请联系监考老师";
inline constexpr const char* kMessageLockLeft = "提示：已退出锁屏状态";

// A lookup address: one that holds the marker, on a trusted origin.
bool IsLookupAddress(const std::string& address);

// True while lock mode is on (the window topmost or the keyboard hook installed).
bool LockModeOn();
