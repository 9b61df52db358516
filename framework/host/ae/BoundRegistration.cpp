/*
 * Turns the adaptor's parameter list into host parameter definitions during set-up.
 * registerParameters walks the list and skips entries that are not bound to this adaptor or are
 * hidden. It hands the rest to registerOne, which picks the kind by dynamic_cast, starts from a
 * cleared definition carrying the shared flags, fills that kind's union member and passes it to a
 * Registrar. The Registrar names each definition through the host's strcpy, appends it and counts
 * the successful additions, and that count sets num_params. The first error from any step stops
 * the walk.
 */
#include "host/ae/BoundRegistration.h"

#include <algorithm>
#include <limits>
#include <string>

#include "host/ae/AeConversions.h"
#include "host/ae/AfterEffectsHost.h"
#include "host/ae/BoundParameters.h"

namespace quorvane {

namespace {

// Every float slider gets this curve tolerance, alpha sliders included.
constexpr float kCurveTolerance = 0.05f;
// Decimal places shown on a colour's alpha slider.
constexpr int kAlphaPrecision = 3;
// Appended with no space, so a colour labelled "Tint" gets an alpha slider named "Tint(alpha)",
// which is then fitted like any other name.
constexpr const char* kAlphaSuffix = "(alpha)";
// The host receives the popup items as one string, joined in order with this between them.
constexpr const char* kChoiceSeparator = "| ";

// The host's name field holds 31 bytes and a zero. A longer label is cut at a character
// boundary (GBK characters take two bytes, the first of them 0x81 or above).
std::string fittedHostName(const std::string& label)
{
    // One byte of the field is kept for the terminating zero, so capacity is the field size less
    // one.
    constexpr std::size_t capacity = sizeof(PF_ParamDef{}.name) - 1;
    std::size_t end = 0;
    while (end < label.size()) {
        // Example with capacity 31: thirty single-byte characters bring end to 30; a lead byte
        // there needs 2 bytes, 32 exceeds 31, so the walk stops and the name keeps 30 bytes.
        const std::size_t width = static_cast<unsigned char>(label[end]) >= 0x81 ? 2 : 1;
        if (end + width > capacity)
            break;
        end += width;
    }
    // A lead byte as the label's last byte still counts 2 and leaves end one past the size; the
    // min keeps substr within the label.
    return label.substr(0, std::min(end, label.size()));
}

std::string joinedItems(const std::vector<std::string>& items)
{
    // Items {"Low", "High"} become "Low| High"; an empty list gives an empty string.
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            joined += kChoiceSeparator;
        joined += items[i];
    }
    return joined;
}

// Sizes above the short's maximum become 32767, and smaller ones pass unchanged.
A_short clampToShort(std::size_t v)
{
    return static_cast<A_short>(std::min<std::size_t>(v, std::numeric_limits<A_short>::max()));
}

// Clamps at both ends of the short range, so 40000 becomes 32767 and -40000 becomes -32768.
A_short clampToShort(int v)
{
    return static_cast<A_short>(std::clamp<int>(v, std::numeric_limits<A_short>::min(),
                                                std::numeric_limits<A_short>::max()));
}

// A cleared host definition carrying the flags every kind shares.
PF_ParamDef clearedDefinition(const xParameterDef& d)
{
    // Value-initialised, so every field the kind does not set, the name included, starts at zero.
    PF_ParamDef host{};
    if (!d.animatable)
        host.flags |= PF_ParamFlag_CANNOT_TIME_VARY;
    if (d.supervised)
        host.flags |= PF_ParamFlag_SUPERVISE;
    if (d.startCollapsed)
        host.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    if (!d.enabled)
        host.ui_flags |= PF_PUI_DISABLED;
    host.id = d.id;
    return host;
}

void fillFloatSlider(PF_ParamDef& host, double validMin, double validMax, double sliderMin,
                     double sliderMax, double defaultValue, int precision, int displayFlags)
{
    host.param_type = PF_Param_FLOAT_SLIDER;
    host.u.fs_d.valid_min = toSinglePrecision(validMin);
    host.u.fs_d.valid_max = toSinglePrecision(validMax);
    host.u.fs_d.slider_min = toSinglePrecision(sliderMin);
    host.u.fs_d.slider_max = toSinglePrecision(sliderMax);
    host.u.fs_d.dephault = toSinglePrecision(defaultValue);
    // The starting value is the already converted default, so value and default agree exactly at
    // single precision.
    host.u.fs_d.value = host.u.fs_d.dephault;
    host.u.fs_d.precision = clampToShort(precision);
    host.u.fs_d.display_flags = static_cast<A_short>(displayFlags);
    host.u.fs_d.curve_tolerance = kCurveTolerance;
}

class Registrar {
public:
    // Keeps only the command's input data; each callback is looked up through it at call time.
    explicit Registrar(AfterEffectsHost& adaptor) : in_(adaptor.inData()) {}

    // Adds one definition at the end of the host's list.
    int add(PF_ParamDef& host)
    {
        if (!in_->inter.add_param)
            return PF_Err_BAD_CALLBACK_PARAM;
        const PF_Err err = in_->inter.add_param(in_->effect_ref, -1, &host);
        // Only accepted additions count, so count_ matches what the host holds.
        if (err == PF_Err_NONE)
            ++count_;
        return err;
    }

    int setName(PF_ParamDef& host, const std::string& label)
    {
        // Without the host's strcpy nothing is named, and addNamed then never adds the definition.
        if (!in_->utils || !in_->utils->ansi.strcpy)
            return PF_Err_BAD_CALLBACK_PARAM;
        const std::string fitted = fittedHostName(label);
        in_->utils->ansi.strcpy(host.name, fitted.c_str());
        return PF_Err_NONE;
    }

    // Sets the name and adds the definition.
    int addNamed(PF_ParamDef& host, const std::string& label)
    {
        const int err = setName(host, label);
        return err != PF_Err_NONE ? err : add(host);
    }

    int count() const { return count_; }

private:
    PF_InData* in_;
    int count_ = 0;
};

int registerColour(Registrar& registrar, const xRGBADef& d, PF_ParamDef host)
{
    host.param_type = PF_Param_COLOR;
    // PF_Pixel holds alpha first, so this is opaque alpha with the components scaled from 0..1 to
    // 0..255; a red of 0.5 passes 127.5 to toChannel.
    PF_Pixel colour{255, toChannel<A_u_char>(255.0 * d.red), toChannel<A_u_char>(255.0 * d.green),
                    toChannel<A_u_char>(255.0 * d.blue)};
    host.u.cd.value = colour;
    host.u.cd.dephault = colour;
    const int err = registrar.addNamed(host, d.label);
    // The slider is added only when the colour itself went in and alphaId is positive, the same
    // test hasAlphaSlider makes.
    if (err != PF_Err_NONE || d.alphaId <= 0)
        return err;
    // The alpha slider keeps the colour's flags.
    PF_ParamDef alpha = host;
    // Cleared so none of the colour's union data remains under the slider's float fields.
    alpha.u = {};
    alpha.id = d.alphaId;
    // Valid and slider range are both 0 to 1, with no pixel or percent display.
    fillFloatSlider(alpha, 0, 1, 0, 1, d.alphaDefault, kAlphaPrecision, 0);
    return registrar.addNamed(alpha, d.label + kAlphaSuffix);
}

int registerOne(Registrar& registrar, xParameterBase* parameter)
{
    const xParameterDef& base = parameter->definition();
    // The dynamic_cast tests run in this order and the first match wins; a parameter matching none
    // is accepted without adding anything.
    PF_ParamDef host = clearedDefinition(base);
    if (dynamic_cast<xGroupBase*>(parameter)) {
        host.param_type = PF_Param_GROUP_START;
        return registrar.addNamed(host, base.label);
    }
    if (dynamic_cast<xGroupEndBase*>(parameter)) {
        host.param_type = PF_Param_GROUP_END;
        return registrar.add(host);
    }
    if (auto* p = dynamic_cast<xRGBABase*>(parameter))
        return registerColour(registrar, p->def, host);
    if (auto* p = dynamic_cast<xIntSliderBase*>(parameter)) {
        const xIntSliderDef& d = p->def;
        host.param_type = PF_Param_SLIDER;
        host.u.sd.value = d.defaultValue;
        host.u.sd.dephault = d.defaultValue;
        host.u.sd.valid_min = d.validMin;
        host.u.sd.valid_max = d.validMax;
        host.u.sd.slider_min = d.sliderMin;
        host.u.sd.slider_max = d.sliderMax;
        return registrar.addNamed(host, d.label);
    }
    if (auto* p = dynamic_cast<xFloatBase*>(parameter)) {
        const xFloatDef& d = p->def;
        // Both display flags may be set together; with neither the value shows as a plain number.
        const int display = (d.displayAsPixels ? PF_ValueDisplayFlag_PIXEL : 0) |
                            (d.displayAsPercent ? PF_ValueDisplayFlag_PERCENT : 0);
        fillFloatSlider(host, d.validMin, d.validMax, d.sliderMin, d.sliderMax, d.defaultValue,
                        d.precision, display);
        return registrar.addNamed(host, d.label);
    }
    if (auto* p = dynamic_cast<xAngleBase*>(parameter)) {
        host.param_type = PF_Param_ANGLE;
        host.u.ad.value = fixedFromDouble(p->def.defaultValue);
        host.u.ad.dephault = host.u.ad.value;
        return registrar.addNamed(host, p->def.label);
    }
    if (auto* p = dynamic_cast<xCheckboxBase*>(parameter)) {
        host.param_type = PF_Param_CHECKBOX;
        host.u.bd.value = p->def.defaultValue ? 1 : 0;
        host.u.bd.dephault = p->def.defaultValue ? 1 : 0;
        // The text beside the box is empty; the checkbox is known by its parameter name.
        host.u.bd.nameptr = "";
        return registrar.addNamed(host, p->def.label);
    }
    if (auto* p = dynamic_cast<xChoiceBase*>(parameter)) {
        // Must outlive the add, since namesptr points into this string's buffer; it lives until
        // the function returns.
        const std::string items = joinedItems(p->def.items);
        host.param_type = PF_Param_POPUP;
        host.u.pd.num_choices = clampToShort(p->def.items.size());
        host.u.pd.dephault = clampToShort(p->def.defaultValue);
        // The value is stored as given, while the default goes through the short clamp.
        host.u.pd.value = p->def.defaultValue;
        host.u.pd.namesptr = items.c_str();
        return registrar.addNamed(host, p->def.label);
    }
    if (auto* p = dynamic_cast<xLayerBase*>(parameter)) {
        host.param_type = PF_Param_LAYER;
        host.u.ld.dephault = PF_LayerDefault_NONE;
        return registrar.addNamed(host, p->def.label);
    }
    if (auto* p = dynamic_cast<xPoint2dBase*>(parameter)) {
        // Percent of the layer size in 16.16 fixed point.
        host.param_type = PF_Param_POINT;
        // Example: an x of 0.5 becomes 50 percent before fixedFromDouble turns it into 16.16 fixed
        // point.
        host.u.td.x_value = fixedFromDouble(truncateToInt(p->def.x * 100.0));
        host.u.td.y_value = fixedFromDouble(truncateToInt(p->def.y * 100.0));
        host.u.td.x_dephault = host.u.td.x_value;
        host.u.td.y_dephault = host.u.td.y_value;
        host.u.td.restrict_bounds = p->def.restrictToBounds ? 1 : 0;
        return registrar.addNamed(host, p->def.label);
    }
    return PF_Err_NONE;
}

} // namespace

int registerParameters(AfterEffectsHost& adaptor)
{
    Registrar registrar(adaptor);
    for (xParameterBase* parameter : *adaptor.parameters()) {
        // Hidden parameters and those not bound to this adaptor never reach the host.
        if (!dynamic_cast<xParameterBaseAE*>(parameter) || parameter->definition().hidden)
            continue;
        const int err = registerOne(registrar, parameter);
        if (err != PF_Err_NONE)
            return err;
    }
    // The extra one is the input layer at host index 0: three controls plus a colour with an alpha
    // slider add five definitions and set num_params to six.
    adaptor.outData()->num_params = registrar.count() + 1;
    return PF_Err_NONE;
}

} // namespace quorvane
