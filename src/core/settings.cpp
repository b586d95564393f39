#include "core/settings.h"

namespace veltrane {

OptionSettings defaultOptionSettings() {
  OptionSettings s;
  s.optimize = "Reliability";
  s.page1Dis = "By Item Number";
  s.page1Rel = "Mastery Items First";
  s.advAnaly = "KR20";
  s.pages1234 = "All 4";
  s.gradeKey = ",90,80,70,60,0";
  s.demoMode = 0;
  s.discrimLevelCode = 1;
  s.masteryPercent = 90;
  return s;
}

}  // namespace veltrane
