#pragma once
// Small COM helpers: an owning interface pointer, and handler objects made from callables.
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <utility>

namespace nuvra::win32 {

// Owns one reference.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out-parameters: releases what is held first.
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  template <typename U>
  HRESULT query(const GUID& iid, ComPtr<U>& out) const {
    return p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
  }

 private:
  T* p_ = nullptr;
};

// The IUnknown of an object that implements one interface: it answers that interface's IID,
// counts its references and deletes itself (as Derived, so no virtual destructor joins the vtable).
template <typename Derived, typename Interface, const GUID& Iid>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) final {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Iid)) {
      AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() final { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() final {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// A COM object implementing one handler interface (a single Invoke) with a callable.
template <typename Interface, const GUID& Iid, typename F,
          typename Method = decltype(&Interface::Invoke)>
class Callback;

template <typename Interface, const GUID& Iid, typename F, typename... Args>
class Callback<Interface, Iid, F, HRESULT (Interface::*)(Args...)> final
    : public ComObject<Callback<Interface, Iid, F, HRESULT (Interface::*)(Args...)>, Interface,
                       Iid> {
 public:
  explicit Callback(F f) : f_(std::move(f)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

 private:
  friend class ComObject<Callback, Interface, Iid>;
  ~Callback() = default;
  F f_;
};

template <typename Interface, const GUID& Iid, typename F>
ComPtr<Interface> make_callback(F f) {
  return ComPtr<Interface>::adopt(new Callback<Interface, Iid, F>(std::move(f)));
}

}  // namespace nuvra::win32
