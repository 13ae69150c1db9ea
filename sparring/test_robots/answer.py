"""The one small rule set of our Python test robots, whatever way they wait."""


def answer(line, name):
    """The command lines that answer one message line."""
    words = line.split()
    if not words:
        return []
    if words[0] == "Initialize" and words[1:] == ["1"]:
        return ["Name " + name, "Colour 3366CC 000000"]
    if words[0] == "GameStarts":
        return ["Accelerate 0.5"]
    if words[0] == "Radar" and len(words) == 4:
        distance, code, angle = float(words[1]), words[2], words[3]
        if code == "0":
            return ["RotateAmount 1 40 " + angle, "Shoot 2"]
        if code == "2" and distance < 3:
            return ["RotateAmount 1 40 1.5"]
    return []


OPTIONS = ["RobotOption 3 0", "RobotOption 1 2"]
