// The component library's message and message box with their styles; loaded
// by ./feedback on first use.
export { ElMessage, ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
