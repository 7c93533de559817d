// The runtime's callback objects for the store client library (steam/Steam_Interface.h): a
// CCallback receives every record of one kind for as long as it lives; a CCallResult receives the
// one result of the call it was armed with. Both register through the library's four register
// and unregister entries (bound by steam/Steam_Init.h); with the library not bound they register
// nothing and never run.
//
// Results arrive only inside SteamAPI_RunCallbacks, that is inside Steam_Update, on the main
// thread. A receiver may destroy its call result's owner or arm it again: the object is disarmed
// before its receiver runs and is not touched afterwards.
#pragma once

#include "steam/Steam_Interface.h"

// The bound register entries; nothing when the library is not bound.
void SteamLink_RegisterCallback(CCallbackBase* callback, int32_t callbackId);
void SteamLink_UnregisterCallback(CCallbackBase* callback);
void SteamLink_RegisterCallResult(CCallbackBase* callback, SteamCall call);
void SteamLink_UnregisterCallResult(CCallbackBase* callback, SteamCall call);

// Calls `method` of `receiver` with each record of kind T, from construction to destruction.
template <class R, class T>
class CCallback final : public CCallbackBase {
 public:
  using Method = void (R::*)(const T* result);
  CCallback(R* receiver, Method method) : m_receiver(receiver), m_method(method) {
    SteamLink_RegisterCallback(this, T::kCallbackId);
  }
  ~CCallback() { SteamLink_UnregisterCallback(this); }
  CCallback(const CCallback&) = delete;
  CCallback& operator=(const CCallback&) = delete;

  void Run(const void* result, bool, SteamCall) override { (m_receiver->*m_method)(static_cast<const T*>(result)); }
  int32_t CallbackId() const override { return T::kCallbackId; }

 private:
  R* m_receiver;
  Method m_method;
};

// Calls `method` of `receiver` once with the result of the call it was armed with, and its
// I/O-failure flag.
template <class R, class T>
class CCallResult final : public CCallbackBase {
 public:
  using Method = void (R::*)(const T* result, bool ioFailure);
  CCallResult() = default;
  ~CCallResult() { Cancel(); }
  CCallResult(const CCallResult&) = delete;
  CCallResult& operator=(const CCallResult&) = delete;

  // Arms the object with `call` (a pending call is disarmed first). kSteamCallNone leaves it
  // disarmed: no result will come.
  void Set(SteamCall call, R* receiver, Method method) {
    Cancel();
    m_receiver = receiver;
    m_method = method;
    m_call = call;
    if (call != kSteamCallNone) SteamLink_RegisterCallResult(this, call);
  }
  // Disarms the object; its result, should it come, is not delivered.
  void Cancel() {
    if (m_call == kSteamCallNone) return;
    SteamLink_UnregisterCallResult(this, m_call);
    m_call = kSteamCallNone;
  }
  bool IsActive() const { return m_call != kSteamCallNone; }

  void Run(const void* result, bool ioFailure, SteamCall call) override {
    if (call != m_call || m_call == kSteamCallNone) return;
    m_call = kSteamCallNone;
    (m_receiver->*m_method)(static_cast<const T*>(result), ioFailure);  // may delete this
  }
  int32_t CallbackId() const override { return T::kCallbackId; }

 private:
  R* m_receiver = nullptr;
  Method m_method = nullptr;
  SteamCall m_call = kSteamCallNone;
};
