#pragma once
// Messages with descriptors in them, over a socket of SOCK_SEQPACKET, one
// message a record: how a seat's resident hands a spare's order socket and
// reports pipe to its worker, and sparring a box's init its robot's streams.

#include <string>

namespace sparring {

/// The most descriptors one message carries.
constexpr int kMostPassedFds = 8;

/// Sends `text` (at least a byte) with `count` descriptors of ours, which
/// stay open here. False if the other end is gone.
bool sendWithFds(int socket, const std::string& text, const int* fds, int count);

/// Receives one message into `text` and its descriptors into `fds` (room
/// for kMostPassedFds), each closed on exec, their number in `count`.
/// False once the other end is gone, or if the message came cut short;
/// whatever descriptors came are in `fds` either way, for the caller to
/// close.
bool receiveWithFds(int socket, std::string* text, int* fds, int* count);

}  // namespace sparring
