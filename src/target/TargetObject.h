#pragma once
// Root of the target-side classes that kind-neutral code makes by qualified name (provider,
// logon settings, helper, catalogue, writer, table creator); the class registry makes them as
// this and checks the class asked for.

namespace quarnel {

class TTargetObject {
  public:
    virtual ~TTargetObject() = default;
};

}  // namespace quarnel
