#include "parts/schedule.h"

#include <algorithm>

void TPartRegistry::Add(TPartClass partClass) {
  auto same = std::find_if(ClassList.begin(), ClassList.end(),
                           [&](const TPartClass& c) { return c.Name == partClass.Name; });
  if (same != ClassList.end())
    *same = std::move(partClass);
  else
    ClassList.push_back(std::move(partClass));
}

const TPartClass* TPartRegistry::Find(std::string_view name) const {
  for (const TPartClass& c : ClassList)
    if (c.Name == name) return &c;
  return nullptr;
}

