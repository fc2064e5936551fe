// The lookup address marker and the texts the lookup shows.
#pragma once

inline constexpr const char* kExamLookupURLMarker = "login/exam";

inline constexpr const char* kMessageNetworkFailure = "提示：网络连接故障，或远程服务器没有应答";
inline constexpr const char* kMessageExamNotFound =
    "提示：考试口令有误，找不到对应的考试信息，请重新输入";
inline constexpr const char* kMessageReplyUnreadable = "提示：考试信息无法识别，请联系监考老师";
inline constexpr const char* kMessageLockLeft = "提示：已退出锁屏状态";
